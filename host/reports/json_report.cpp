/*
 * Writes validation results as JSON, put together as text. One function writes a single report's
 * object; the other calls it for each run that was not refused, collects the objects as strings
 * and passes them to writeJsonLibraries under the tool. Separators are written before an item, so
 * entries that are left out never leave a stray comma.
 */
#include <fmt/format.h>

#include <sstream>

#include "host/reports/report.h"
#include "host/text/format.h"

void writeJson(std::ostream& out, const Report& r, bool onlyFailed, bool withTranscript) {
  out << fmt::format(
      "{{\n  \"library\": {},\n  \"sha256\": {},\n  \"seed\": {},\n  \"passed\": {},\n"
      "  \"complete\": {},\n  \"total\": {},\n  \"counts\": {{",
      jsonString(r.library), r.sha256.empty() ? "null" : jsonString(r.sha256), r.seed, r.passed(),
      !r.incomplete, r.total());
  const char* comma = "";
  // Each listed status gets its key even at a count of 0, so a reader need not test for missing
  // ones.
  for (Status s : {Status::Pass, Status::Warn, Status::Skip, Status::Fail, Status::Crash, Status::Timeout}) {
    out << fmt::format("{}\"{}\": {}", comma, statusName(s), r.count(s));
    comma = ", ";
  }
  out << "},\n";
  // Both output keys are absent when the library printed nothing.
  if (!r.libraryOutput.empty()) {
    out << "  \"libraryOutput\": [";
    for (size_t i = 0; i < r.libraryOutput.size(); ++i) out << (i ? ", " : "") << jsonString(r.libraryOutput[i]);
    out << fmt::format("],\n  \"libraryOutputNotShown\": {},\n", r.libraryOutputNotShown);
  }
  out << "  \"checks\": [";
  const char* separator = "\n";
  for (const auto& [category, results] : r.groups)
    for (const CheckResult& c : results) {
      // Warnings stay in the filtered list. Skipping happens before the separator changes, so if a
      // pass is followed by a failure, the failure still opens the list with a plain newline.
      if (onlyFailed && (c.status == Status::Pass || c.status == Status::Skip)) continue;
      out << fmt::format("{}    {{\"name\": {}, \"category\": {}, \"status\": \"{}\", \"message\": {}, \"seconds\": {}",
                         separator, jsonString(c.name), jsonString(category), statusName(c.status),
                         jsonString(c.message), formatSeconds(c.seconds));
      if (!c.cause.empty()) out << fmt::format(", \"notRunBecause\": {}", jsonString(c.cause));
      // The calls before a crash or hang come along always; every call with --transcript.
      if (withTranscript || c.status == Status::Crash || c.status == Status::Timeout) {
        out << ", \"transcript\": [";
        for (size_t i = 0; i < c.transcript.size(); ++i) out << (i ? ", " : "") << jsonString(c.transcript[i]);
        out << "]";
      }
      out << "}";
      separator = ",\n";
    }
  out << "\n  ]\n}\n";
}

void writeJsonRuns(std::ostream& out, const Tool& tool, const std::vector<Run>& runs, bool onlyFailed,
                   bool withTranscript) {
  std::vector<std::string> items;
  for (const Run& run : runs) {
    // A refused file has no results to show, so its object holds just the library, a fixed false
    // and the reason.
    if (!run.refusal.empty()) {
      items.push_back(fmt::format("{{\n  \"library\": {},\n  \"passed\": false,\n  \"refused\": {}\n}}",
                                  jsonString(run.library), jsonString(run.refusal)));
      continue;
    }
    std::ostringstream object;
    writeJson(object, run.report, onlyFailed, withTranscript);
    items.push_back(object.str());
  }
  writeJsonLibraries(out, tool, items);
}
