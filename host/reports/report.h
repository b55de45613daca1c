#pragma once
// What validate tells: text for people, JSON and JUnit XML for machines.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "host/checks/check.h"
#include "host/reports/tool.h"

struct Report {
  std::string tool;     // "modhost 1.0.0"
  std::string library;
  std::string sha256;   // of the library file; empty when it could not be read
  uint64_t seed = 0;
  bool incomplete = false;  // the run's time limit stopped it
  std::vector<std::pair<std::string, std::vector<CheckResult>>> groups;  // category, its results
  std::vector<std::string> libraryOutput;  // lines the library printed, the first few
  size_t libraryOutputNotShown = 0;        // and how many more

  int count(Status status) const;
  int total() const;
  bool passed() const;  // complete, and no failure, crash or timeout
};

// PASS, FAIL or INCOMPLETE.
const char* verdictOf(const Report& report);
// One line: the library, the verdict and every count.
std::string summaryLine(const Report& report);

// One run of validate: a library at one seed, or a library file refused
// before anything ran.
struct Run {
  std::string library;
  std::string refusal;  // why the file is no library; empty: it ran
  Report report;
  bool passed() const { return refusal.empty() && report.passed(); }
};

// The last line of several runs: how many libraries and seeds, and every verdict's count.
std::string runsSummaryLine(const std::vector<Run>& runs, int libraries, int seeds);

struct TextStyle {
  bool colour = false;      // ANSI colours for the statuses
  bool times = false;       // each check's time
  bool onlyFailed = false;  // failures and warnings only
  bool transcript = false;  // every call under each check
};

// The text report, written as each check finishes. A check not run because
// of an earlier fault is not listed: each such fault is one line at the end.
// A fault the same as an earlier one names that one instead of repeating it.
class TextReport {
 public:
  TextReport(std::ostream& out, TextStyle style) : out_(out), style_(style) {}
  void header(const Report& report);
  void check(const std::string& category, const CheckResult& result);
  void finish(const Report& report);

 private:
  std::string status(Status s) const;
  std::ostream& out_;
  TextStyle style_;
  std::string category_;
  std::vector<std::pair<std::string, int>> notRun_;  // cause, checks
  struct Fault {
    std::string first;
    int count = 0;
  };
  std::map<std::string, Fault> faults_;  // status and message
  std::vector<std::string> faultOrder_;
};

// validate --list: each category and its checks with their summaries, as
// text or as JSON.
void writeCatalogue(std::ostream& out, const Selection& selection);
void writeCatalogueJson(std::ostream& out, const Selection& selection);

// One run's object. `onlyFailed`: the checks list holds failures and
// warnings only; the counts stay whole.
void writeJson(std::ostream& out, const Report& report, bool onlyFailed, bool withTranscript);
// The JSON report of every run, one or many: each run's object (a refused
// file's names why) under the tool that wrote them.
void writeJsonRuns(std::ostream& out, const Tool& tool, const std::vector<Run>& runs, bool onlyFailed,
                   bool withTranscript);
void writeJunit(std::ostream& out, const Report& report);
// Several runs: one testsuite per run.
void writeJunitRuns(std::ostream& out, const std::vector<Run>& runs);
