#include <fmt/format.h>

#include "host/isolation/runner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/calling/caller.h"
#include "host/hosting/module_host.h"
#include "host/isolation/child_process.h"
#include "host/isolation/crash_guard.h"
#include "host/isolation/crash_text.h"
#include "host/isolation/held_handles.h"
#include "host/text/format.h"

namespace {
// Calls shown under a check that crashed or hung, without --transcript.
constexpr size_t kLastCalls = 8;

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

std::string oneLine(std::string text) {
  for (char& ch : text)
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
  return text;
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

CheckResult notRun(const Check& check, const std::string& cause) {
  return {check.name, Status::Skip, "not run: " + cause, 0.0, {}, cause};
}

// The limit a check runs under: its own, or what is left of the run's when
// that is less.
enum class Limit { Check, Run };

const char* name(Limit limit) {
  switch (limit) {
    case Limit::Check: return "--timeout";
    case Limit::Run: return "--max-time";
    default: return "?";
  }
}

// Below this a limit would be none at all (0 is "no limit" to the guard).
constexpr double kLeastSeconds = 0.001;

struct CheckLimit {
  double seconds;
  Limit which;
};

CheckLimit checkLimit(const RunOptions& options, const RunState& state) {
  const double left = state.secondsLeft(options);
  if (left < options.timeoutSeconds) return {std::max(left, kLeastSeconds), Limit::Run};
  return {options.timeoutSeconds, Limit::Check};
}

// Which limit ran out, and its value, in the words of the option that set it.
std::string ranOut(Limit limit, const RunOptions& options) {
  if (limit == Limit::Run)
    return fmt::format("the run's time limit of {} s ({}) ran out", formatDouble(options.maxSeconds), name(limit));
  return fmt::format("no answer within {} s ({})", formatDouble(options.timeoutSeconds), name(limit));
}

// The child's transcript, queued, and sent at the end of each check, when
// the queue fills, before a call that describes or opens (a hang there must
// be known to the parent) and by the crash guard before a crash line.
class Streamer : public TranscriptListener {
 public:
  void added(size_t at, const TranscriptEntry& e) override {
    if (at == static_cast<size_t>(-1)) {
      ++more_;
      return;
    }
    // A call to the host is written once it is served, with its answer.
    queueMessage(Tag::Call, {formatInt(static_cast<int64_t>(at)), callText(e), e.note, e.toHost ? formatInt(e.result) : ""});
    if (!e.toHost && isSetupEntry(e.what)) {
      setupCalls_.push_back(at);
      flushQueued();
    }
  }
  void answered(size_t at, uint32_t result) override {
    if (at == static_cast<size_t>(-1)) return;
    queueMessage(Tag::Answer, {formatInt(static_cast<int64_t>(at)), formatInt(result)});
    // Else the parent would take a later hang for one in this call.
    if (!setupCalls_.empty() && setupCalls_.back() == at) {
      setupCalls_.pop_back();
      flushQueued();
    }
  }
  void endCheck() {
    setupCalls_.clear();
    if (more_ > 0) queueMessage(Tag::MoreCalls, {formatInt(static_cast<int64_t>(more_))});
    more_ = 0;
    flushQueued();
  }

 private:
  size_t more_ = 0;
  std::vector<size_t> setupCalls_;  // describing or opening calls not yet returned, innermost last
};

// A check fails for what the library did to its process, beyond its calls.
void blame(CheckResult& r, const std::string& deed) {
  r.status = Status::Fail;
  r.message = r.message.empty() ? deed : deed + "; " + r.message;
}

// Reads a validate child's messages into results.
class ChildReader {
 public:
  ChildReader(const std::vector<const Check*>& checks, std::vector<CheckResult>& results, const RunOptions& options,
              RunState& state)
      : checks_(checks), results_(results), options_(options), state_(state) {}
  void message(Tag tag, const std::vector<std::string>& f);
  // The child ended before every check had its result.
  void ended(const ChildEnding& ending);
  bool done() const { return next_ >= checks_.size(); }
  size_t next() const { return next_; }

 private:
  void finish(CheckResult r);
  // `naming`: the entry being called is added to `why` when known.
  void end(Status status, const std::string& why, bool naming = false);
  std::string unreturnedEntry() const;
  const std::vector<const Check*>& checks_;
  std::vector<CheckResult>& results_;
  const RunOptions& options_;
  RunState& state_;
  size_t next_ = 0;  // the first check without a result
  std::string crashNote_, timeoutNote_;
  std::string entry_;  // the entry being called when the child crashed or hung
  Limit limit_ = Limit::Check;  // the running check's
  // The transcript of the running check: each call's text, its result once returned.
  struct Call {
    std::string text, note;
    bool returned = false;
    uint32_t result = 0;
  };
  std::vector<Call> calls_;
  size_t moreCalls_ = 0;
};

void ChildReader::message(Tag tag, const std::vector<std::string>& f) {
  auto number = [&](size_t i) { return i < f.size() ? std::strtoull(f[i].c_str(), nullptr, 10) : 0ull; };
  switch (tag) {
    case Tag::Call:
      if (f.size() >= 4 && number(0) == calls_.size())
        calls_.push_back({f[1], f[2], !f[3].empty(), static_cast<uint32_t>(number(3))});
      break;
    case Tag::Answer:
      if (f.size() >= 2 && number(0) < calls_.size()) {
        calls_[number(0)].returned = true;
        calls_[number(0)].result = static_cast<uint32_t>(number(1));
      }
      break;
    case Tag::MoreCalls: moreCalls_ = static_cast<size_t>(number(0)); break;
    case Tag::Crash:
      crashNote_ = crashText(f, state_.symbols);
      entry_ = f.size() > 3 ? f[3] : "";
      break;
    case Tag::Begin: limit_ = f.size() > 1 && f[1] == name(Limit::Run) ? Limit::Run : Limit::Check; break;
    case Tag::Timeout:
      entry_ = !f.empty() ? f[0] : "";
      timeoutNote_ = ranOut(limit_, options_) + (entry_.empty() ? "" : ", calling " + entry_);
      break;
    case Tag::Result:
      if (f.size() >= 5 && !done() && f[0] == checks_[next_]->name) {
        CheckResult r;
        r.name = f[0];
        if (!statusFromName(f[1], r.status)) r.status = Status::Fail;
        r.seconds = static_cast<double>(std::strtoll(f[2].c_str(), nullptr, 10)) / 1e6;
        r.message = f[3];
        r.cause = f[4];
        // What the check did to the child's own descriptors, and what it left
        // running (which the child ended), was the library's doing.
        if (f.size() > 6 && !f[6].empty()) blame(r, "the library " + f[6]);
        if (const int started = f.size() > 5 ? std::atoi(f[5].c_str()) : 0; started > 0)
          blame(r, fmt::format("the library started {} process{}", started, started == 1 ? "" : "es"));
        finish(std::move(r));
      }
      break;
    default: break;
  }
}

void ChildReader::finish(CheckResult r) {
  if (options_.strictRealtime && r.status == Status::Warn && strictRealtimeHardens(r.name)) r.status = Status::Fail;
  const bool fault = r.status == Status::Crash || r.status == Status::Timeout;
  if (options_.transcript || fault) {
    const size_t first = options_.transcript || calls_.size() <= kLastCalls ? 0 : calls_.size() - kLastCalls;
    if (first > 0) r.transcript.push_back("... " + plural(static_cast<int64_t>(first), "earlier call"));
    for (size_t i = first; i < calls_.size(); ++i)
      r.transcript.push_back(transcriptLine(calls_[i].text, calls_[i].returned ? &calls_[i].result : nullptr,
                                            calls_[i].note));
    if (moreCalls_ > 0) r.transcript.push_back("... " + plural(static_cast<int64_t>(moreCalls_), "more call"));
  }
  // A check that crashed while describing the module or opening a part:
  // every later check that needs the same entry is not run.
  if (r.status == Status::Crash && !entry_.empty() && isSetupEntry(entry_))
    state_.broken.push_back({entry_, entry_ + " crashed in " + r.name});
  // A hang stops the run: no later check calls the library, so the run
  // costs one time limit, whichever ran out.
  if (r.status == Status::Timeout && state_.stopped.empty()) {
    if (limit_ == Limit::Run) state_.outOfTime = true;
    state_.stopped = limit_ == Limit::Run ? ranOut(Limit::Run, options_)
                     : entry_.empty()     ? r.name + " hung"
                                          : entry_ + " hung in " + r.name;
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

std::string ChildReader::unreturnedEntry() const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (!it->returned && it->text.rfind("-> ", 0) == 0) return it->text.substr(3, it->text.find('(') - 3);
  return "";
}

void ChildReader::end(Status status, const std::string& why, bool naming) {
  if (done()) return;
  CheckResult r;
  r.name = checks_[next_]->name;
  if (!timeoutNote_.empty()) status = Status::Timeout;
  r.status = status;
  r.message = !timeoutNote_.empty() ? timeoutNote_ : !crashNote_.empty() ? crashNote_ : why;
  // Without a line from the child, the call it did not return from.
  if (entry_.empty()) {
    entry_ = unreturnedEntry();
    if (naming && timeoutNote_.empty() && !entry_.empty()) r.message += ", calling " + entry_;
  }
  finish(std::move(r));
}

void ChildReader::ended(const ChildEnding& ending) {
  if (done()) return;
  std::string doing = !unreturnedEntry().empty() ? unreturnedEntry() : checks_[next_]->name;
  if (ending.processesLeft > 0)
    doing += fmt::format(", and had started {} process{}", ending.processesLeft, ending.processesLeft == 1 ? "" : "es");
  switch (ending.how) {
    case ChildEnding::How::Forged:
      state_.stopped = "the library wrote to modhost's own channel";
      end(Status::Fail, state_.stopped + " during " + doing);
      break;
    case ChildEnding::How::TimedOut: end(Status::Timeout, ranOut(limit_, options_), true); break;
    case ChildEnding::How::Died: end(Status::Crash, "killed by " + ending.text); break;
    case ChildEnding::How::Exited:
      if (const char* loss = channelLoss(ending.code))
        end(Status::Fail, fmt::format("the library {} modhost's own channel during {}", loss, doing));
      else
        end(Status::Crash, "the library ended the process with " + ending.text + " during " + doing);
      break;
    case ChildEnding::How::NotStarted: end(Status::Crash, ending.text); break;
  }
}

// The child keeps each check's limit itself; of the run's, it is told what is left.
ChildLaunch launchFor(const std::vector<const Check*>& checks, const RunOptions& options, const RunState& state) {
  ChildLaunch launch;
  RunOptions child = options;
  if (options.maxSeconds > 0) child.maxSeconds = std::max(state.secondsLeft(options), kLeastSeconds);
  launch.body = [&checks, child] { runChecksAsChild(checks, child); };
  std::string names;
  for (const Check* check : checks) names += (names.empty() ? "" : ",") + check->name;
  launch.arguments = {"validate", options.library, "--seed", std::to_string(options.seed), "--timeout",
                      formatDouble(options.timeoutSeconds), "--child-run", names};
  if (child.maxSeconds > 0) {
    launch.arguments.push_back("--max-time");
    launch.arguments.push_back(formatDouble(child.maxSeconds));
  }
  if (options.transcript) launch.arguments.push_back("--transcript");
  launch.environment = {{kBrokenVariable, encodeBroken(state.broken)}};
  return launch;
}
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

void runChecksAsChild(const std::vector<const Check*>& checks, const RunOptions& options) {
  // The child reports its own crash or timeout, with the calls before it.
  installCrashGuard(true);
  const RunState run;
  Streamer streamer;
  setTranscriptListener(&streamer);
  HeldHandles held;
  std::string unusable;
  for (const Check* check : checks) {
    const CheckLimit limit = checkLimit(options, run);
    sendMessage(Tag::Begin, {check->name, name(limit.which)});
    setStepLimit(limit.seconds);
    setCrashStep(check->name.c_str());
    const CheckResult r = unusable.empty() ? runGuarded(*check, options, false) : notRun(*check, unusable);
    setCrashStep(nullptr);
    streamer.endCheck();
    const int started = endProcessesStarted();
    sendMessage(Tag::Result, {r.name, statusName(r.status), formatInt(static_cast<int64_t>(r.seconds * 1e6)),
                              oneLine(r.message), oneLine(r.cause), formatInt(started), held.touched()});
    if (r.name == "exports.present" && r.status != Status::Pass) unusable = kNotAModule;
  }
  setTranscriptListener(nullptr);
}

std::vector<CheckResult> runGroup(const std::vector<const Check*>& checks, const RunOptions& options, RunState& state) {
  std::vector<CheckResult> results;
  auto report = [&](CheckResult r) {
    results.push_back(std::move(r));
    if (options.finished) options.finished(results.back());
  };
  ChildProcess child;
  ChildReader reader(checks, results, options, state);
  child.onOutput = options.libraryOutput;
  // After a crash or a timeout a new child takes the checks that are left;
  // in one process for all, they are not run.
  while (!reader.done()) {
    if (state.secondsLeft(options) <= 0) state.outOfTime = true;
    const std::string cause = state.outOfTime ? ranOut(Limit::Run, options) : state.stopped;
    if (!cause.empty()) {
      for (size_t i = reader.next(); i < checks.size(); ++i) report(notRun(*checks[i], cause));
      break;
    }
    setBrokenEntries(state.broken);
    const std::vector<const Check*> left(checks.begin() + static_cast<long>(reader.next()), checks.end());
    using Clock = ChildProcess::Clock;
    auto span = [](double seconds) {
      return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    const Clock::time_point runEnd = Clock::now() + span(state.secondsLeft(options));
    // The child's own limit, the check's or the run's, comes first, so that it
    // reports the calls before it; the grace is for a child that cannot.
    auto deadlineFrom = [&](Clock::time_point now) {
      return std::min(now + span(options.timeoutSeconds), runEnd) + span(kChildGraceSeconds);
    };
    Clock::time_point deadline = deadlineFrom(Clock::now());
    child.onMessage = [&](Tag tag, const std::vector<std::string>& fields) {
      const size_t before = reader.next();
      reader.message(tag, fields);
      // Every finished check gives the next one a full time limit.
      if (reader.next() != before) deadline = deadlineFrom(Clock::now());
    };
    const ChildEnding ending = child.run(launchFor(left, options, state), deadline);
    const size_t before = reader.next();
    reader.ended(ending);
    if (options.inProcess && !reader.done() && state.stopped.empty() && !state.outOfTime)
      state.stopped = "the process of every check ended at " + results[before].name;
  }
  return results;
}
