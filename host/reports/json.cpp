/*
 * Streams a Report as one JSON object: the run's facts, a count per status, then the checks by
 * category. The total and counts come from the report itself, so they don't shrink when onlyFailed
 * leaves checks out of the list.
 */
#include "host/text/format.h"
#include "host/reports/report.h"

void writeJson(std::ostream& out, const Report& r, bool onlyFailed, bool withTranscript) {
  out << "{\n  \"tool\": " << jsonString(r.tool) << ",\n  \"library\": " << jsonString(r.library)
      << ",\n  \"sha256\": " << (r.sha256.empty() ? "null" : jsonString(r.sha256)) << ",\n  \"seed\": " << formatUint(r.seed)
      << ",\n  \"passed\": " << (r.passed() ? "true" : "false") << ",\n  \"complete\": " << (r.incomplete ? "false" : "true")
      << ",\n  \"total\": " << r.total() << ",\n  \"counts\": {";
  bool first = true;
  // Statuses with a count of zero are written too, so a reader finds the same six keys in each
  // report.
  for (Status s : {Status::Pass, Status::Warn, Status::Skip, Status::Fail, Status::Crash, Status::Timeout}) {
    out << (first ? "" : ", ") << "\"" << statusName(s) << "\": " << r.count(s);
    first = false;
  }
  out << "},\n  \"checks\": [";
  first = true;
  for (const auto& [category, results] : r.groups)
    for (const CheckResult& c : results) {
      // Warnings stay in the filtered list; only passed and skipped checks are dropped.
      if (onlyFailed && (c.status == Status::Pass || c.status == Status::Skip)) continue;
      out << (first ? "\n" : ",\n") << "    {\"name\": " << jsonString(c.name) << ", \"category\": " << jsonString(category)
          << ", \"status\": \"" << statusName(c.status) << "\", \"message\": " << jsonString(c.message)
          << ", \"seconds\": " << formatSeconds(c.seconds);
      if (!c.cause.empty()) out << ", \"notRunBecause\": " << jsonString(c.cause);
      // The calls before a crash or hang come along always; every call with --transcript.
      if (withTranscript || c.status == Status::Crash || c.status == Status::Timeout) {
        out << ", \"transcript\": [";
        for (size_t i = 0; i < c.transcript.size(); ++i) out << (i ? ", " : "") << jsonString(c.transcript[i]);
        out << "]";
      }
      out << "}";
      // Cleared only once a check has been written, so skipped ones leave no stray comma.
      first = false;
    }
  out << "\n  ]\n}\n";
}
