#include <fmt/format.h>

#include "host/reports/report.h"
#include "host/text/format.h"

void writeJson(std::ostream& out, const Report& r) {
  out << fmt::format("{{\n  \"library\": {},\n  \"seed\": {},\n  \"passed\": {},\n  \"counts\": {{", jsonString(r.library),
                     r.seed, r.passed());
  const char* comma = "";
  for (Status s : {Status::Pass, Status::Warn, Status::Skip, Status::Fail, Status::Crash, Status::Timeout}) {
    out << fmt::format("{}\"{}\": {}", comma, statusName(s), r.count(s));
    comma = ", ";
  }
  out << "},\n  \"checks\": [";
  const char* separator = "\n";
  for (const auto& [category, results] : r.groups)
    for (const CheckResult& c : results) {
      out << fmt::format("{}    {{\"name\": {}, \"category\": {}, \"status\": \"{}\", \"message\": {}, \"seconds\": {}}}",
                         separator, jsonString(c.name), jsonString(category), statusName(c.status),
                         jsonString(c.message), formatSeconds(c.seconds));
      separator = ",\n";
    }
  out << "\n  ]\n}\n";
}
