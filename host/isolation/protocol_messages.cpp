#include "host/isolation/protocol_messages.h"

#include <charconv>

#include "host/text/format.h"

std::string encodeField(const std::string& value) { return value; }
std::string encodeField(int64_t value) { return formatInt(value); }
std::string encodeField(Status value) { return statusName(value); }
std::string encodeField(const std::optional<int64_t>& value) { return value ? formatInt(*value) : ""; }

bool decodeField(const std::string& text, std::string& value) {
  value = text;
  return true;
}

// Decimal digits with an optional '-', and nothing else.
bool decodeField(const std::string& text, int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && at == end;
}

bool decodeField(const std::string& text, Status& value) { return statusFromName(text, value); }

bool decodeField(const std::string& text, std::optional<int64_t>& value) {
  if (text.empty()) {
    value.reset();
    return true;
  }
  int64_t number = 0;
  if (!decodeField(text, number)) return false;
  value = number;
  return true;
}

namespace {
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
