/*
 * Compares two transcripts line by line and prints the result. Text is split by transcriptLines,
 * firstDifference finds the place, and a result other than -1 can be passed on as `at` to
 * writeTraceDifference.
 */
#include "host/reports/trace_report.h"

#include <fmt/format.h>

std::vector<std::string> transcriptLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a stored file may have gained CR LF
    lines.push_back(line);
    // Steps over the newline. A final newline adds no empty line: "a\nb" and "a\nb\n" both give
    // two lines.
    at = end + 1;
  }
  return lines;
}

long firstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // When one side is a prefix of the other, this is the shorter length: 5 lines against 7 equal
  // ones at first give 5.
  return at == expected.size() && at == actual.size() ? -1 : static_cast<long>(at);
}

void writeTraceMatch(std::ostream& out, const std::string& name, size_t lines) {
  out << fmt::format("the trace matches {} ({} lines)\n", name, lines);
}

void writeTraceDifference(std::ostream& out, const std::vector<std::string>& expected,
                          const std::vector<std::string>& actual, size_t at, const std::string& name) {
  out << fmt::format("the trace differs from {} at line {}:\n", name, at + 1);
  auto line = [&](char mark, size_t i, const std::vector<std::string>& from) {
    out << fmt::format("{} {:<5}| {}\n", mark, i + 1, from[i]);
  };
  // The index is unsigned, so the start is held at 0 when fewer than three lines come before.
  // These lines are equal on both sides, so either list would do.
  for (size_t i = at >= 3 ? at - 3 : 0; i < at; ++i) line(' ', i, expected);
  for (size_t i = at; i < at + 3 && i < expected.size(); ++i) line('-', i, expected);
  // `at` may equal the length of a list; its loop then prints nothing and this line marks the end.
  if (at >= expected.size()) out << fmt::format("- ({} ends here)\n", name);
  for (size_t i = at; i < at + 3 && i < actual.size(); ++i) line('+', i, actual);
  if (at >= actual.size()) out << "+ (the trace ends here)\n";
}
