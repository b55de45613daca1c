/*
 * Writes one validate run as JUnit XML in a single pass over the report: a root element with the
 * run's totals, then a testsuite for each group and a testcase for each of its results. Failures
 * and errors are counted apart, a crash or a timeout being an error. Category, check and message
 * text goes through xmlEscape before it enters the markup.
 */
#include <fmt/format.h>

#include "host/reports/report.h"
#include "host/text/format.h"

void writeJunit(std::ostream& out, const Report& r) {
  // Each comparison adds 0 or 1, so `which` must not list a status twice: {Crash, Timeout} over a
  // pass, a crash and a timeout gives 2.
  auto count = [](const std::vector<CheckResult>& results, std::initializer_list<Status> which) {
    int n = 0;
    for (const CheckResult& c : results)
      for (Status s : which) n += c.status == s;
    return n;
  };
  out << fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"modhost validate\" tests=\"{}\" failures=\"{}\" "
      "errors=\"{}\">\n",
      r.total(), r.count(Status::Fail), r.count(Status::Crash) + r.count(Status::Timeout));
  for (const auto& [category, results] : r.groups) {
    out << fmt::format("  <testsuite name=\"{}\" tests=\"{}\" failures=\"{}\" errors=\"{}\" skipped=\"{}\">\n",
                       xmlEscape(category), results.size(), count(results, {Status::Fail}),
                       count(results, {Status::Crash, Status::Timeout}), count(results, {Status::Skip}));
    // These describe the run and not the group, so each testsuite repeats the same values.
    out << fmt::format(
        "    <properties><property name=\"tool\" value=\"{}\"/><property name=\"library\" value=\"{}\"/>"
        "<property name=\"sha256\" value=\"{}\"/><property name=\"seed\" value=\"{}\"/></properties>\n",
        xmlEscape(r.tool), xmlEscape(r.library), r.sha256, r.seed);
    for (const CheckResult& c : results) {
      // The tag stays open here, because the status decides whether it closes itself or takes a
      // child element.
      out << fmt::format("    <testcase classname=\"{}\" name=\"{}\" time=\"{}\"", xmlEscape(category), xmlEscape(c.name),
                         formatSeconds(c.seconds));
      const std::string message = xmlEscape(c.message);
      switch (c.status) {
        // `continue` acts on the enclosing loop, so a pass, already closed by "/>", skips the
        // closing tag after the switch.
        case Status::Pass: out << "/>\n"; continue;
        // JUnit has no status for a warning: the test counts as passed and its message is kept as
        // output.
        case Status::Warn: out << "><system-out>warn: " << message << "</system-out>"; break;
        case Status::Skip: out << "><skipped message=\"" << message << "\"/>"; break;
        case Status::Fail: out << "><failure message=\"" << message << "\"/>"; break;
        case Status::Crash: out << "><error type=\"crash\" message=\"" << message << "\"/>"; break;
        case Status::Timeout: out << "><error type=\"timeout\" message=\"" << message << "\"/>"; break;
      }
      out << "</testcase>\n";
    }
    out << "  </testsuite>\n";
  }
  out << "</testsuites>\n";
}
