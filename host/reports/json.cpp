#include "host/text/format.h"
#include "host/reports/report.h"

void writeJson(std::ostream& out, const Report& r) {
  out << "{\n  \"library\": " << jsonString(r.library) << ",\n  \"seed\": " << formatUint(r.seed)
      << ",\n  \"passed\": " << (r.passed() ? "true" : "false") << ",\n  \"counts\": {";
  bool first = true;
  for (Status s : {Status::Pass, Status::Warn, Status::Skip, Status::Fail, Status::Crash, Status::Timeout}) {
    out << (first ? "" : ", ") << "\"" << statusName(s) << "\": " << r.count(s);
    first = false;
  }
  out << "},\n  \"checks\": [";
  first = true;
  for (const auto& [category, results] : r.groups)
    for (const CheckResult& c : results) {
      out << (first ? "\n" : ",\n") << "    {\"name\": " << jsonString(c.name) << ", \"category\": " << jsonString(category)
          << ", \"status\": \"" << statusName(c.status) << "\", \"message\": " << jsonString(c.message)
          << ", \"seconds\": " << formatSeconds(c.seconds) << "}";
      first = false;
    }
  out << "\n  ]\n}\n";
}
