#include <fmt/format.h>

#include "host/isolation/runner.h"

#include <cstring>

#include "host/calling/caller.h"
#include "host/hosting/module_host.h"
#include "host/isolation/crash_guard.h"
#include "host/text/format.h"

namespace {
// Calls shown under a check that crashed or hung, without --transcript.
constexpr size_t kLastCalls = 8;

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

// A null entry ends the check where the host would have called it; an entry
// that broke in an earlier check ends it as not run.
CheckResult runGuarded(const Check& check, const RunOptions& options, bool withTranscript) {
  try {
    return runCheck(check, options.library, options.seed, withTranscript);
  } catch (const NullEntry& e) {
    return {check.name, Status::Fail, e.what(), 0.0, {}, ""};
  } catch (const NotRun& e) {
    return {check.name, Status::Skip, std::string("not run: ") + e.what(), 0.0, {}, e.what()};
  }
}

// The child's transcript, buffered, and written out at the end of each check,
// when the buffer fills, and by the crash guard before a crash or timeout line.
class Streamer : public TranscriptListener {
 public:
  explicit Streamer(const std::function<void(const std::string&)>& out) : out_(out) {
    setPendingOutput(buffer_, &size_);
  }
  ~Streamer() override { setPendingOutput(nullptr, nullptr); }
  void added(size_t at, const TranscriptEntry& e) override {
    if (at == static_cast<size_t>(-1)) {
      ++more_;
      return;
    }
    // A call to the host is written once it is served, with its answer.
    put("@@t+\t" + formatInt(static_cast<int64_t>(at)) + "\t" + oneLine(callText(e)) + "\t" + oneLine(e.note) + "\t" +
        (e.toHost ? formatInt(e.result) : "") + "\n");
  }
  void answered(size_t at, uint32_t result) override {
    if (at == static_cast<size_t>(-1)) return;
    put("@@t=\t" + formatInt(static_cast<int64_t>(at)) + "\t" + formatInt(result) + "\n");
  }
  void endCheck() {
    if (more_ > 0) put("@@more\t" + formatInt(static_cast<int64_t>(more_)) + "\n");
    more_ = 0;
    flush();
  }
  void flush() {
    if (size_ == 0) return;
    const std::string text(buffer_, size_);
    size_ = 0;
    out_(text);
  }

 private:
  void put(const std::string& line) {
    if (size_ + line.size() > sizeof buffer_) flush();
    if (line.size() > sizeof buffer_) return out_(line);
    std::memcpy(buffer_ + size_, line.data(), line.size());
    size_ = size_ + line.size();
  }
  const std::function<void(const std::string&)>& out_;
  char buffer_[1 << 15];
  volatile size_t size_ = 0;
  size_t more_ = 0;
};
}  // namespace

double RunState::secondsLeft(const RunOptions& options) const {
  if (options.maxSeconds <= 0) return 1e9;
  return options.maxSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string encodeBroken(const std::vector<std::pair<std::string, std::string>>& broken) {
  std::string text;
  for (const auto& [entry, cause] : broken) text += oneLine(entry) + "\t" + oneLine(cause) + "\t";
  return text;
}

std::vector<std::pair<std::string, std::string>> decodeBroken(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> broken;
  const std::vector<std::string> f = split(text, '\t');
  for (size_t i = 0; i + 1 < f.size(); i += 2) broken.push_back({f[i], f[i + 1]});
  return broken;
}

void runChecksAsChild(const std::vector<const Check*>& checks, const RunOptions& options,
                      const std::function<void(const std::string&)>& out) {
  Streamer streamer(out);
  setTranscriptListener(&streamer);
  for (const Check* check : checks) {
    out("@@begin\t" + check->name + "\n");
    setCrashStep(check->name.c_str());
    const CheckResult r = runGuarded(*check, options, false);
    setCrashStep(nullptr);
    streamer.endCheck();
    out(fmt::format("@@result\t{}\t{}\t{}\t{}\t{}\n", r.name, statusName(r.status), static_cast<int64_t>(r.seconds * 1e6),
                    oneLine(r.message), oneLine(r.cause)));
  }
  setTranscriptListener(nullptr);
}

ChildReader::ChildReader(const std::vector<const Check*>& checks, std::vector<CheckResult>& results,
                         const RunOptions& options, RunState& state)
    : checks_(checks), results_(results), options_(options), state_(state) {}

void ChildReader::feed(const std::string& bytes) {
  partial_ += bytes;
  size_t end;
  while ((end = partial_.find('\n')) != std::string::npos) {
    line(partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
}

// "segmentation fault at FX.so+0x1A2B (Gain::open()+0x1B), calling dispatcher Open (0)"
std::string ChildReader::crashText(const std::vector<std::string>& f) {
  std::string text = f.size() > 1 ? f[1] : "crashed";
  if (f.size() > 3 && !f[2].empty()) {
    const uint32_t offset = static_cast<uint32_t>(std::strtoul(f[3].c_str(), nullptr, 16));
    auto found = state_.symbols.find(f[2]);
    if (found == state_.symbols.end()) found = state_.symbols.emplace(f[2], readSymbols(f[2])).first;
    const std::string symbol = nearestSymbol(found->second, offset);
    text += " at " + baseName(f[2]) + "+" + hexOffset(offset);
    // Without symbols of its own or a debug file, the exports are all there is to go by.
    if (!symbol.empty()) text += (found->second.debug ? " (" : " (nearest export: ") + symbol + ")";
  }
  if (f.size() > 4 && !f[4].empty()) text += ", calling " + f[4];
  return text;
}

void ChildReader::line(const std::string& raw) {
  if (raw.rfind("@@", 0) != 0) return;  // whatever else the library printed
  std::string text = raw;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const std::vector<std::string> f = split(text, '\t');
  if (f[0] == "@@t+" && f.size() >= 3) {
    const size_t at = static_cast<size_t>(std::strtoull(f[1].c_str(), nullptr, 10));
    if (at == calls_.size()) {
      const bool answered = f.size() > 4 && !f[4].empty();
      calls_.push_back({f[2], f.size() > 3 ? f[3] : "", answered,
                        answered ? static_cast<uint32_t>(std::strtoul(f[4].c_str(), nullptr, 10)) : 0u});
    }
  } else if (f[0] == "@@t=" && f.size() >= 3) {
    const size_t at = static_cast<size_t>(std::strtoull(f[1].c_str(), nullptr, 10));
    if (at < calls_.size()) {
      calls_[at].returned = true;
      calls_[at].result = static_cast<uint32_t>(std::strtoul(f[2].c_str(), nullptr, 10));
    }
  } else if (f[0] == "@@more" && f.size() >= 2) {
    moreCalls_ = static_cast<size_t>(std::strtoull(f[1].c_str(), nullptr, 10));
  } else if (f[0] == "@@crash") {
    crashNote_ = crashText(f);
    entry_ = f.size() > 4 ? f[4] : "";
  } else if (f[0] == "@@timeout") {
    entry_ = f.size() > 1 ? f[1] : "";
    timeoutNote_ = "no answer within " + formatDouble(options_.timeoutSeconds) + " s" +
                   (entry_.empty() ? "" : ", calling " + entry_);
  } else if (f[0] == "@@result" && f.size() >= 5 && !done() && f[1] == checks_[next_]->name) {
    CheckResult r;
    r.name = f[1];
    if (!statusFromName(f[2], r.status)) r.status = Status::Fail;
    r.seconds = static_cast<double>(std::stoll(f[3])) / 1e6;
    r.message = f[4];
    r.cause = f.size() > 5 ? f[5] : "";
    finish(std::move(r));
  }
}

void ChildReader::finish(CheckResult r) {
  const bool fault = r.status == Status::Crash || r.status == Status::Timeout;
  if (options_.transcript || fault) {
    const size_t first = options_.transcript || calls_.size() <= kLastCalls ? 0 : calls_.size() - kLastCalls;
    if (first > 0) r.transcript.push_back("... " + plural(static_cast<int64_t>(first), "earlier call"));
    for (size_t i = first; i < calls_.size(); ++i)
      r.transcript.push_back(transcriptLine(calls_[i].text, calls_[i].returned ? &calls_[i].result : nullptr,
                                            calls_[i].note));
    if (moreCalls_ > 0) r.transcript.push_back("... " + plural(static_cast<int64_t>(moreCalls_), "more call"));
  }
  // A check that crashed or hung while describing the module or opening a
  // part: every later check that needs the same entry is not run.
  if (fault && isSetupEntry(entry_)) {
    const std::string cause = entry_ + (r.status == Status::Crash ? " crashed" : " hung") + " in " + r.name;
    state_.broken.push_back({entry_, cause});
  }
  calls_.clear();
  moreCalls_ = 0;
  crashNote_.clear();
  timeoutNote_.clear();
  entry_.clear();
  results_.push_back(r);
  ++next_;
  if (options_.finished) options_.finished(results_.back());
}

void ChildReader::end(Status status, const std::string& why) {
  if (done()) return;
  CheckResult r;
  r.name = checks_[next_]->name;
  if (!timeoutNote_.empty()) status = Status::Timeout;
  r.status = status;
  r.message = !timeoutNote_.empty() ? timeoutNote_ : !crashNote_.empty() ? crashNote_ : why;
  // Without a line from the child, the call it did not return from.
  if (entry_.empty())
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
      if (!it->returned && it->text.rfind("-> ", 0) == 0) {
        entry_ = it->text.substr(3, it->text.find('(') - 3);
        if (status == Status::Timeout) r.message += ", calling " + entry_;
        break;
      }
  finish(std::move(r));
}

namespace {
CheckResult notRun(const Check& check, const std::string& cause) {
  return {check.name, Status::Skip, "not run: " + cause, 0.0, {}, cause};
}

std::string outOfTimeCause(const RunOptions& options) {
  return "the run's time limit of " + formatDouble(options.maxSeconds) + " s was reached";
}
}  // namespace

std::vector<CheckResult> runGroup(const std::vector<const Check*>& checks, const RunOptions& options, RunState& state) {
  std::vector<CheckResult> results;
  auto report = [&](CheckResult r) {
    results.push_back(std::move(r));
    if (options.finished) options.finished(results.back());
  };
  if (options.inProcess) {
    // The report on stdout is written between checks, never while the library runs.
    for (const Check* check : checks) {
      if (state.secondsLeft(options) <= 0) state.outOfTime = true;
      if (state.outOfTime) {
        report(notRun(*check, outOfTimeCause(options)));
        continue;
      }
      divertLibraryStdout();
      setCrashStep(check->name.c_str());
      CheckResult r = runGuarded(*check, options, options.transcript);
      setCrashStep(nullptr);
      restoreStdout();
      report(std::move(r));
    }
    return results;
  }
  ChildReader reader(checks, results, options, state);
  // After a crash or a timeout a new child takes the checks that are left.
  while (!reader.done()) {
    if (state.secondsLeft(options) <= 0) state.outOfTime = true;
    if (state.outOfTime) {
      for (size_t i = reader.next(); i < checks.size(); ++i) report(notRun(*checks[i], outOfTimeCause(options)));
      break;
    }
    setBrokenEntries(state.broken);
    const size_t before = reader.next();
    runChild(checks, options, state, reader);
    if (reader.next() == before) reader.end(Status::Crash, "the check's process ended before it reported");
  }
  return results;
}
