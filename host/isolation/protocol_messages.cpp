/*
 * Turns each type of message field into text and back, and finds the struct that belongs to a tag.
 * The header's encode and decode call these overloads for each field, so a new field type needs a
 * pair of them. Decoding refuses a text that does not fit its type, and one refused field leaves
 * no message at all.
 */
#include "host/isolation/protocol_messages.h"

#include <charconv>

#include "host/text/format.h"

namespace {
// The whole text as a number, or false.
template <class Number>
bool decodeNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // from_chars skips no leading space and takes no plus sign, and the test of `at` refuses
  // leftovers: "12x" stops at the x. A number out of range sets the error.
  return !text.empty() && error == std::errc() && at == end;
}
}  // namespace

std::string encodeField(const std::string& value) { return value; }
std::string encodeField(int64_t value) { return formatInt(value); }
std::string encodeField(uint64_t value) { return formatUint(value); }
std::string encodeField(double value) { return formatDouble(value); }  // the shortest text that reads back the same
std::string encodeField(Status value) { return statusName(value); }
std::string encodeField(const std::optional<int64_t>& value) { return value ? formatInt(*value) : ""; }
std::string encodeField(const std::vector<std::string>& value) { return joinFields(value); }

// Pairs are laid flat: (a, 1), (b, 2) become the four items a, 1, b, 2.
std::string encodeField(const std::vector<std::pair<std::string, std::string>>& value) {
  std::vector<std::string> items;
  for (const auto& [first, second] : value) {
    items.push_back(first);
    items.push_back(second);
  }
  return joinFields(items);
}

bool decodeField(const std::string& text, std::string& value) {
  value = text;
  return true;
}

bool decodeField(const std::string& text, int64_t& value) { return decodeNumber(text, value); }
bool decodeField(const std::string& text, uint64_t& value) { return decodeNumber(text, value); }
bool decodeField(const std::string& text, double& value) { return decodeNumber(text, value); }
bool decodeField(const std::string& text, Status& value) { return statusFromName(text, value); }

bool decodeField(const std::string& text, std::optional<int64_t>& value) {
  value.reset();
  if (text.empty()) return true;
  int64_t number = 0;
  if (!decodeNumber(text, number)) return false;
  value = number;
  return true;
}

bool decodeField(const std::string& text, std::vector<std::string>& value) {
  // splitFields would make one empty item of an empty text.
  value = text.empty() ? std::vector<std::string>{} : splitFields(text);
  return true;
}

bool decodeField(const std::string& text, std::vector<std::pair<std::string, std::string>>& value) {
  std::vector<std::string> items;
  decodeField(text, items);
  // An odd count leaves a first without its second; `value` is untouched then.
  if (items.size() % 2 != 0) return false;
  value.clear();
  for (size_t i = 0; i < items.size(); i += 2) value.push_back({items[i], items[i + 1]});
  return true;
}

namespace {
// Walks the variant's kinds in order, so Call, the third, is reached at I = 2. Once a tag matches,
// fields that do not fit end the search.
template <size_t I = 0>
std::optional<ChildMessage> decodeKind(Tag tag, const std::vector<std::string>& fields) {
  if constexpr (I == std::variant_size_v<ChildMessage>) {
    return std::nullopt;
  } else {
    using Kind = std::variant_alternative_t<I, ChildMessage>;
    if (tag != Kind::kTag) return decodeKind<I + 1>(tag, fields);
    if (std::optional<Kind> message = decode<Kind>(fields)) return ChildMessage(std::move(*message));
    return std::nullopt;
  }
}
}  // namespace

std::optional<ChildMessage> decodeMessage(Tag tag, const std::vector<std::string>& fields) {
  return decodeKind(tag, fields);
}
