#include "host/reports/report.h"

#include <fmt/format.h>

#include "host/text/format.h"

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

bool Report::passed() const {
  return count(Status::Fail) == 0 && count(Status::Crash) == 0 && count(Status::Timeout) == 0;
}

std::string summaryLine(const Report& r) {
  std::string line = fmt::format("{}: {}, {} checks", r.library, r.passed() ? "PASS" : "FAIL", r.total());
  for (Status s : {Status::Pass, Status::Warn, Status::Skip, Status::Fail, Status::Crash, Status::Timeout}) {
    const int n = r.count(s);
    if (n > 0 || s == Status::Pass || s == Status::Fail) line += fmt::format(", {} {}", n, statusName(s));
  }
  return line + fmt::format(" (seed {})", r.seed);
}

void writeTextHeader(std::ostream& out, const Report& r) {
  out << fmt::format("modhost validate {}\nseed {}\n", r.library, r.seed);
}

void writeTextGroup(std::ostream& out, const std::string& category, const std::vector<CheckResult>& results,
                    bool withTranscript) {
  out << category << "\n";
  for (const CheckResult& c : results) {
    std::string status = statusName(c.status);
    status.resize(8, ' ');
    out << "  " << status << c.name;
    if (!c.message.empty()) out << ": " << c.message;
    out << "\n";
    if (withTranscript)
      for (const std::string& line : c.transcript) out << "      " << line << "\n";
  }
}

void writeTextNotRun(std::ostream& out, int count, const std::string& why) {
  if (count > 0) out << fmt::format("{} further checks not run: {}\n", count, why);
}

void writeCatalogue(std::ostream& out, const Selection& selection) {
  for (const auto& [category, checks] : selection) {
    out << category << "\n";
    for (const Check* c : checks) out << fmt::format("  {:<34}{}\n", c->name + "  ", c->summary);
  }
}
