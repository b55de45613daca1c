#pragma once
// What trace tells when it compares: that the transcript matches, or where
// it first differs, with the lines before it and the next few of each side.
#include <ostream>
#include <string>
#include <vector>

std::vector<std::string> transcriptLines(const std::string& text);
// Answers the first line (from 0) where they differ; the common length when one ends first; -1 when equal.
long firstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual);
void writeTraceMatch(std::ostream& out, const std::string& name, size_t lines);
void writeTraceDifference(std::ostream& out, const std::vector<std::string>& expected,
                          const std::vector<std::string>& actual, size_t at, const std::string& name);
