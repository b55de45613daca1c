/*
 * Writes JUnit XML for one run or for several, from the same helpers. A single run gets one
 * testsuite per category; several runs get one testsuite per run, with the category left to each
 * testcase's classname. The root element carries the totals and comes first in the stream, so both
 * writers have these ready before they write any suite.
 */
#include <fmt/format.h>

#include "host/reports/report.h"
#include "host/text/format.h"

namespace {
// Counts within one group, where Report::count goes over all groups. A result matches at most once
// provided that `which` has no duplicates.
int countOf(const std::vector<CheckResult>& results, std::initializer_list<Status> which) {
  int n = 0;
  for (const CheckResult& c : results)
    for (Status s : which) n += c.status == s;
  return n;
}

// Belongs directly inside an open testsuite, ahead of its testcases.
void properties(std::ostream& out, const Report& r) {
  out << fmt::format(
      "    <properties><property name=\"tool\" value=\"{}\"/><property name=\"library\" value=\"{}\"/>"
      "<property name=\"sha256\" value=\"{}\"/><property name=\"seed\" value=\"{}\"/></properties>\n",
      xmlEscape(r.tool), xmlEscape(r.library), r.sha256, r.seed);
}

// Writes one complete element. The category is passed in because a CheckResult is filed under it
// in the report's groups.
void testcase(std::ostream& out, const std::string& category, const CheckResult& c) {
  out << fmt::format("    <testcase classname=\"{}\" name=\"{}\" time=\"{}\"", xmlEscape(category), xmlEscape(c.name),
                     formatSeconds(c.seconds));
  const std::string message = xmlEscape(c.message);
  switch (c.status) {
    // A pass has no child, so it closes itself and must return before the closing tag below.
    case Status::Pass: out << "/>\n"; return;
    case Status::Warn: out << "><system-out>warn: " << message << "</system-out>"; break;
    case Status::Skip: out << "><skipped message=\"" << message << "\"/>"; break;
    case Status::Fail: out << "><failure message=\"" << message << "\"/>"; break;
    case Status::Crash: out << "><error type=\"crash\" message=\"" << message << "\"/>"; break;
    case Status::Timeout: out << "><error type=\"timeout\" message=\"" << message << "\"/>"; break;
  }
  out << "</testcase>\n";
}

// Leaves the root element open: the caller writes the suites and then the closing tag.
void testsuites(std::ostream& out, int tests, int failures, int errors) {
  out << fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"modhost validate\" tests=\"{}\" failures=\"{}\" "
      "errors=\"{}\">\n",
      tests, failures, errors);
}

// Crashes and timeouts are JUnit errors; a failed check is a failure and is not included here.
int errorsOf(const Report& r) { return r.count(Status::Crash) + r.count(Status::Timeout); }
}  // namespace

void writeJunit(std::ostream& out, const Report& r) {
  testsuites(out, r.total(), r.count(Status::Fail), errorsOf(r));
  for (const auto& [category, results] : r.groups) {
    out << fmt::format("  <testsuite name=\"{}\" tests=\"{}\" failures=\"{}\" errors=\"{}\" skipped=\"{}\">\n",
                       xmlEscape(category), results.size(), countOf(results, {Status::Fail}),
                       countOf(results, {Status::Crash, Status::Timeout}), countOf(results, {Status::Skip}));
    properties(out, r);
    for (const CheckResult& c : results) testcase(out, category, c);
    out << "  </testsuite>\n";
  }
  out << "</testsuites>\n";
}

// Goes over the runs twice, since the sums stand in the root element ahead of the first suite.
void writeJunitRuns(std::ostream& out, const std::vector<Run>& runs) {
  int tests = 0, failures = 0, errors = 0;
  for (const Run& run : runs) {
    // A refused file ran no checks, yet counts as one test and one error, to agree with the suite
    // written for it below. A run of 40 checks and a refused file give 41 tests.
    tests += run.refusal.empty() ? run.report.total() : 1;
    failures += run.report.count(Status::Fail);
    errors += run.refusal.empty() ? errorsOf(run.report) : 1;
  }
  testsuites(out, tests, failures, errors);
  for (const Run& run : runs) {
    if (!run.refusal.empty()) {
      // The numbered fields let one escaped library name serve as both the suite's and the
      // testcase's name. The fixed counts match what the totals above added for this run.
      out << fmt::format(
          "  <testsuite name=\"{0}\" tests=\"1\" failures=\"0\" errors=\"1\" skipped=\"0\">\n"
          "    <testcase classname=\"library\" name=\"{0}\"><error type=\"refused\" message=\"{1}\"/></testcase>\n"
          "  </testsuite>\n",
          xmlEscape(run.library), xmlEscape(run.refusal));
      continue;
    }
    const Report& r = run.report;
    // The seed is part of the name, so that runs of one library at several seeds stay distinct
    // suites.
    out << fmt::format("  <testsuite name=\"{} seed {}\" tests=\"{}\" failures=\"{}\" errors=\"{}\" skipped=\"{}\">\n",
                       xmlEscape(r.library), r.seed, r.total(), r.count(Status::Fail), errorsOf(r), r.count(Status::Skip));
    properties(out, r);
    // All categories go into the one suite, which is why its counts above come from the whole
    // report.
    for (const auto& [category, results] : r.groups)
      for (const CheckResult& c : results) testcase(out, category, c);
    out << "  </testsuite>\n";
  }
  out << "</testsuites>\n";
}
