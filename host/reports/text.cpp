/*
 * Computes a report's counts and formats it as plain text: a header, one block per category and a
 * closing summary line. The group writer takes its results directly and keeps no state between
 * calls, so the caller decides the order of the blocks.
 */
#include "host/text/format.h"
#include "host/reports/report.h"

int Report::count(Status status) const {
  int n = 0;
  for (const auto& group : groups)
    for (const CheckResult& r : group.second) n += r.status == status;
  return n;
}

int Report::total() const {
  int n = 0;
  for (const auto& group : groups) n += static_cast<int>(group.second.size());
  return n;
}

// Warnings and skips do not stand in the way of a pass.
bool Report::passed() const {
  return count(Status::Fail) == 0 && count(Status::Crash) == 0 && count(Status::Timeout) == 0;
}

std::string summaryLine(const Report& r) {
  std::string line = r.library + ": " + (r.passed() ? "PASS" : "FAIL") + ", " + formatInt(r.total()) + " checks";
  for (Status s : {Status::Pass, Status::Warn, Status::Skip, Status::Fail, Status::Crash, Status::Timeout}) {
    const int n = r.count(s);
    // Pass and fail counts are shown even at zero; the other statuses appear only when they
    // occurred.
    if (n > 0 || s == Status::Pass || s == Status::Fail) line += ", " + formatInt(n) + " " + statusName(s);
  }
  return line + " (seed " + formatUint(r.seed) + ")";
}

void writeTextHeader(std::ostream& out, const Report& r) {
  out << "modhost validate " << r.library << "\nseed " << formatUint(r.seed) << "\n";
}

void writeTextGroup(std::ostream& out, const std::string& category, const std::vector<CheckResult>& results,
                    bool withTranscript) {
  out << category << "\n";
  for (const CheckResult& c : results) {
    std::string status = statusName(c.status);
    // Pads the word to eight columns so that the names line up; resize would also cut a longer
    // word.
    status.resize(8, ' ');
    out << "  " << status << c.name;
    if (!c.message.empty()) out << ": " << c.message;
    out << "\n";
    if (withTranscript)
      for (const std::string& line : c.transcript) out << "      " << line << "\n";
  }
}
