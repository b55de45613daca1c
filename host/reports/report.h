#pragma once
// What validate tells: text for people, JSON and JUnit XML for machines.
#include <ostream>
#include <string>
#include <vector>

#include "host/checks/check.h"

struct Report {
  std::string library;
  uint64_t seed = 0;
  std::vector<std::pair<std::string, std::vector<CheckResult>>> groups;  // category, its results

  int count(Status status) const;
  int total() const;
  bool passed() const;  // no failure, crash or timeout
};

// One line: the library, the counts and the verdict.
std::string summaryLine(const Report& report);
// Text is written as the groups finish: the header, then each group.
void writeTextHeader(std::ostream& out, const Report& report);
void writeTextGroup(std::ostream& out, const std::string& category, const std::vector<CheckResult>& results,
                    bool withTranscript);
void writeJson(std::ostream& out, const Report& report);
void writeJunit(std::ostream& out, const Report& report);
