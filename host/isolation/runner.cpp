#include "host/isolation/runner.h"

#include "host/calling/caller.h"
#include "host/isolation/crash_guard.h"
#include "host/text/format.h"

namespace {
std::string oneLine(std::string text) {
  for (char& ch : text)
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
  return text;
}

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    const size_t end = text.find(by, at);
    parts.push_back(text.substr(at, end - at));
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}
// A null entry ends the check where the host would have called it.
CheckResult runGuarded(const Check& check, const RunOptions& options) {
  try {
    return runCheck(check, options.library, options.seed, options.transcript);
  } catch (const NullEntry& e) {
    return {check.name, Status::Fail, e.what(), 0.0, {}};
  }
}
}  // namespace

void runChecksAsChild(const std::vector<const Check*>& checks, const RunOptions& options,
                      const std::function<void(const std::string&)>& out) {
  for (const Check* check : checks) {
    out("@@begin\t" + check->name + "\n");
    setCrashStep(check->name.c_str());
    const CheckResult r = runGuarded(*check, options);
    for (const std::string& line : r.transcript) out("@@line\t" + oneLine(line) + "\n");
    out("@@result\t" + r.name + "\t" + statusName(r.status) + "\t" + formatInt(static_cast<int64_t>(r.seconds * 1e6)) +
        "\t" + oneLine(r.message) + "\n");
  }
}

ChildReader::ChildReader(const std::vector<const Check*>& checks, std::vector<CheckResult>& results)
    : checks_(checks), results_(results) {}

void ChildReader::feed(const std::string& bytes) {
  partial_ += bytes;
  size_t end;
  while ((end = partial_.find('\n')) != std::string::npos) {
    line(partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
}

void ChildReader::line(const std::string& raw) {
  if (raw.rfind("@@", 0) != 0) return;  // whatever else the library printed
  std::string text = raw;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const std::vector<std::string> f = split(text, '\t');
  if (f[0] == "@@line" && f.size() >= 2) {
    transcript_.push_back(f[1]);
  } else if (f[0] == "@@crash" && f.size() >= 2) {
    crashNote_ = f[1];
  } else if (f[0] == "@@result" && f.size() >= 5 && !done() && f[1] == checks_[next_]->name) {
    CheckResult r;
    r.name = f[1];
    if (!statusFromName(f[2], r.status)) r.status = Status::Fail;
    r.seconds = static_cast<double>(std::stoll(f[3])) / 1e6;
    r.message = f[4];
    r.transcript.swap(transcript_);
    results_.push_back(r);
    ++next_;
  }
}

void ChildReader::end(Status status, const std::string& why) {
  if (done()) return;
  CheckResult r;
  r.name = checks_[next_]->name;
  r.status = status;
  r.message = crashNote_.empty() ? why : crashNote_;
  r.transcript.swap(transcript_);
  results_.push_back(r);
  crashNote_.clear();
  ++next_;
}

std::vector<CheckResult> runGroup(const std::vector<const Check*>& checks, const RunOptions& options) {
  std::vector<CheckResult> results;
  if (options.inProcess) {
    // The report on stdout is written between groups, never while the library runs.
    divertLibraryStdout();
    for (const Check* check : checks) {
      setCrashStep(check->name.c_str());
      results.push_back(runGuarded(*check, options));
    }
    setCrashStep(nullptr);
    restoreStdout();
    return results;
  }
  ChildReader reader(checks, results);
  // After a crash or a timeout a new child takes the checks that are left.
  while (!reader.done()) {
    const size_t before = reader.next();
    runChild(checks, options, reader);
    if (reader.next() == before) reader.end(Status::Crash, "the check's process ended before it reported");
  }
  return results;
}
