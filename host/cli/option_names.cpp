/*
 * Turns arguments that the parser left over, or found short of a value, into one-line complaints.
 * unexpectedArguments picks the first one written as an option, and nearestOption compares its
 * bare name with the long names the command shows, by edit distance first and as a prefix second.
 * missingValue answers with the option's own description. Nothing is printed or kept here; an
 * empty string from a lookup means it found nothing to offer.
 */
#include "host/cli/option_names.h"

#include <fmt/format.h>

#include <algorithm>

namespace {
// A lone "-" is no option, so it stays usable as an operand.
bool writtenAsOption(const std::string& text) { return text.size() > 1 && text[0] == '-'; }

// Edits (insert, delete, replace, swap two neighbours) from a to b.
size_t editDistance(const std::string& a, const std::string& b) {
  // d[i][k] is the distance from the first i letters of a to the first k of b.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t k = 0; k <= b.size(); ++k) d[0][k] = k;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t k = 1; k <= b.size(); ++k) {
      d[i][k] = std::min({d[i - 1][k] + 1, d[i][k - 1] + 1, d[i - 1][k - 1] + (a[i - 1] == b[k - 1] ? 0 : 1)});
      // A swap counts once: "raet" to "rate" costs d[2][2] + 1 = 1, where two replacements would
      // cost 2.
      if (i > 1 && k > 1 && a[i - 1] == b[k - 2] && a[i - 2] == b[k - 1]) d[i][k] = std::min(d[i][k], d[i - 2][k - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The long names the command's help may show: hidden options have no group.
std::vector<std::string> longNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options())
    if (!option->get_group().empty())
      for (const std::string& name : option->get_lnames()) names.push_back(name);
  return names;
}
}  // namespace

std::string optionName(const std::string& typed) { return typed.substr(0, typed.find('=')); }

std::string firstUnknownOption(const std::vector<std::string>& extras) {
  const auto found = std::find_if(extras.begin(), extras.end(), writtenAsOption);
  return found == extras.end() ? "" : *found;
}

std::string nearestOption(const CLI::App& command, const std::string& typed) {
  const std::string name = optionName(typed);
  const size_t start = name.find_first_not_of('-');
  // One letter is near every other: only a word says what was meant.
  if (start == std::string::npos || name.size() - start < 2) return "";
  const std::string word = name.substr(start);
  const size_t tolerated = word.size() <= 4 ? 1 : 2;
  std::string nearest;
  // One past the tolerated distance, so only names within it are taken; on a tie the first name
  // stays.
  size_t best = tolerated + 1;
  std::vector<std::string> extending;  // names the word begins
  for (const std::string& name : longNames(command)) {
    if (const size_t d = editDistance(word, name); d < best) {
      best = d;
      nearest = name;
    }
    if (word.size() >= 3 && name.rfind(word, 0) == 0) extending.push_back(name);
  }
  // "time" is three edits from "timeout", over the one allowed for four letters, but is offered it
  // if no other name begins that way.
  if (nearest.empty() && extending.size() == 1) nearest = extending.front();
  return nearest.empty() ? "" : "--" + nearest;
}

std::string unexpectedArguments(const CLI::App& command, const std::vector<std::string>& extras) {
  const std::string unknown = firstUnknownOption(extras);
  // extras must not be empty here.
  if (unknown.empty()) return fmt::format("unexpected argument {} (see modhost {} --help)", extras.front(), command.get_name());
  const std::string nearest = nearestOption(command, unknown);
  if (nearest.empty()) return fmt::format("unknown option {} (see modhost {} --help)", optionName(unknown), command.get_name());
  return fmt::format("unknown option {}; did you mean {}?", optionName(unknown), nearest);
}

std::string missingValue(const CLI::App& command, const std::string& typed) {
  const std::string name = optionName(typed);
  // A last argument that is a plain value names no option, and the empty answer lets the caller
  // fall back on the parser's message.
  const CLI::Option* option = writtenAsOption(name) ? command.get_option_no_throw(name) : nullptr;
  if (option == nullptr) return "";
  const std::string& need = option->get_description();
  return name + ": " + (need.empty() ? "needs a value" : need);
}
