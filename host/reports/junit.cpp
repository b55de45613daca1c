#include "host/text/format.h"
#include "host/reports/report.h"

void writeJunit(std::ostream& out, const Report& r) {
  auto count = [](const std::vector<CheckResult>& results, std::initializer_list<Status> which) {
    int n = 0;
    for (const CheckResult& c : results)
      for (Status s : which) n += c.status == s;
    return n;
  };
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"modhost validate\" tests=\"" << r.total()
      << "\" failures=\"" << r.count(Status::Fail) << "\" errors=\""
      << r.count(Status::Crash) + r.count(Status::Timeout) << "\">\n";
  for (const auto& [category, results] : r.groups) {
    out << "  <testsuite name=\"" << xmlEscape(category) << "\" tests=\"" << results.size() << "\" failures=\""
        << count(results, {Status::Fail}) << "\" errors=\"" << count(results, {Status::Crash, Status::Timeout})
        << "\" skipped=\"" << count(results, {Status::Skip}) << "\">\n";
    out << "    <properties><property name=\"tool\" value=\"" << xmlEscape(r.tool)
        << "\"/><property name=\"library\" value=\"" << xmlEscape(r.library) << "\"/><property name=\"sha256\" value=\""
        << r.sha256 << "\"/><property name=\"seed\" value=\"" << formatUint(r.seed) << "\"/></properties>\n";
    for (const CheckResult& c : results) {
      out << "    <testcase classname=\"" << xmlEscape(category) << "\" name=\"" << xmlEscape(c.name) << "\" time=\""
          << formatSeconds(c.seconds) << "\"";
      const std::string message = xmlEscape(c.message);
      switch (c.status) {
        case Status::Pass: out << "/>\n"; continue;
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
