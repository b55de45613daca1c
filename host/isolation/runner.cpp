#include <fmt/format.h>

#include "host/isolation/runner.h"

#include <algorithm>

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
    queueMessage(CallMessage{static_cast<int64_t>(at), callText(e), e.note,
                      e.toHost ? std::optional<int64_t>(e.result) : std::nullopt});
    if (!e.toHost && isSetupEntry(e.what)) {
      setupCalls_.push_back(at);
      flushQueued();
    }
  }
  void answered(size_t at, uint32_t result) override {
    if (at == static_cast<size_t>(-1)) return;
    queueMessage(AnswerMessage{static_cast<int64_t>(at), result});
    // Else the parent would take a later hang for one in this call.
    if (!setupCalls_.empty() && setupCalls_.back() == at) {
      setupCalls_.pop_back();
      flushQueued();
    }
  }
  void endCheck() {
    setupCalls_.clear();
    if (more_ > 0) queueMessage(MoreCallsMessage{static_cast<int64_t>(more_)});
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
  void take(const ChildMessage& message) {
    std::visit([this](const auto& m) { take(m); }, message);
  }
  // The child ended before every check had its result.
  void ended(const ChildEnding& ending);
  bool done() const { return next_ >= checks_.size(); }
  size_t next() const { return next_; }

 private:
  void take(const BeginMessage& m);
  void take(const ResultMessage& m);
  void take(const CallMessage& m);
  void take(const AnswerMessage& m);
  void take(const MoreCallsMessage& m) { moreCalls_ = static_cast<size_t>(std::max<int64_t>(m.count, 0)); }
  void take(const CrashMessage& m);
  void take(const TimeoutMessage& m);
  template <class Other>
  void take(const Other&) {}  // a command child's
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

void ChildReader::take(const BeginMessage& m) { limit_ = m.limit == name(Limit::Run) ? Limit::Run : Limit::Check; }

void ChildReader::take(const ResultMessage& m) {
  if (done() || m.check != checks_[next_]->name) return;
  CheckResult r{m.check, m.status, m.message, static_cast<double>(m.microseconds) / 1e6, {}, m.cause};
  // What the check did to the child's own descriptors, and what it left
  // running (which the child ended), was the library's doing.
  if (!m.touched.empty()) blame(r, "the library " + m.touched);
  if (m.processesLeft > 0)
    blame(r, fmt::format("the library started {} process{}", m.processesLeft, m.processesLeft == 1 ? "" : "es"));
  finish(std::move(r));
}

void ChildReader::take(const CallMessage& m) {
  if (m.index == static_cast<int64_t>(calls_.size()))
    calls_.push_back({m.text, m.note, m.answer.has_value(), static_cast<uint32_t>(m.answer.value_or(0))});
}

void ChildReader::take(const AnswerMessage& m) {
  if (m.index < 0 || m.index >= static_cast<int64_t>(calls_.size())) return;
  calls_[static_cast<size_t>(m.index)].returned = true;
  calls_[static_cast<size_t>(m.index)].result = static_cast<uint32_t>(m.answer);
}

void ChildReader::take(const CrashMessage& m) {
  crashNote_ = crashText(m, state_.symbols);
  entry_ = m.entry;
}

void ChildReader::take(const TimeoutMessage& m) {
  entry_ = m.entry;
  timeoutNote_ = ranOut(limit_, options_) + (entry_.empty() ? "" : ", calling " + entry_);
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
  // Whatever ended it then came of that, a message of a crashing copy of it among them.
  if (ending.outOfMemory) {
    crashNote_.clear();
    return end(Status::Crash, memoryLimitReached());
  }
  std::string doing = !unreturnedEntry().empty() ? unreturnedEntry() : checks_[next_]->name;
  if (ending.processesLeft > 0)
    doing += fmt::format(", and had started {} process{}", ending.processesLeft, ending.processesLeft == 1 ? "" : "es");
  switch (ending.how) {
    case ChildEnding::How::Forged:
      state_.stopped = "the library wrote to modhost's own channel";
      end(Status::Fail, state_.stopped + " during " + doing);
      break;
    case ChildEnding::How::Refused:
      state_.stopped = "modhost's child sent " + ending.text;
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
  ChecksChild child{options.library, options.seed, options.timeoutSeconds, 0, {}, state.broken};
  if (options.maxSeconds > 0) child.maxSeconds = std::max(state.secondsLeft(options), kLeastSeconds);
  for (const Check* check : checks) child.checks.push_back(check->name);
  const std::string description = child.encode();
  ChildLaunch launch;
  launch.body = [description] { runChecksAsChild(description); };
  launch.arguments = {"validate", "--child-run=" + description};
  return launch;
}

const Check* checkNamed(const std::string& name) {
  for (const CategoryChecks& category : catalogue())
    for (const Check& check : category.checks)
      if (check.name == name) return &check;
  return nullptr;
}
}  // namespace

double RunState::secondsLeft(const RunOptions& options) const {
  if (options.maxSeconds <= 0) return 1e9;
  return options.maxSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool runChecksAsChild(const std::string& description) {
  if (!joinParent()) return false;
  const std::optional<ChecksChild> child = ChecksChild::decode(description);
  if (!child) return false;
  std::vector<const Check*> checks;
  for (const std::string& name : child->checks) {
    checks.push_back(checkNamed(name));
    if (checks.back() == nullptr) return false;
  }
  RunOptions options;
  options.library = child->library;
  options.seed = child->seed;
  options.timeoutSeconds = child->timeoutSeconds;
  options.maxSeconds = child->maxSeconds;
  setBrokenEntries(child->broken);
  // The child reports its own crash or timeout, with the calls before it.
  installCrashGuard(true);
  const RunState run;
  Streamer streamer;
  setTranscriptListener(&streamer);
  HeldHandles held;
  std::string unusable;
  for (const Check* check : checks) {
    const CheckLimit limit = checkLimit(options, run);
    sendMessage(BeginMessage{check->name, name(limit.which)});
    setStepLimit(limit.seconds);
    setCrashStep(check->name.c_str());
    const CheckResult r = unusable.empty() ? runGuarded(*check, options, false) : notRun(*check, unusable);
    setCrashStep(nullptr);
    streamer.endCheck();
    const int started = endProcessesStarted();
    sendMessage(ResultMessage{r.name, r.status, static_cast<int64_t>(r.seconds * 1e6), oneLine(r.message), oneLine(r.cause),
                       started, held.touched()});
    if (r.name == "exports.present" && r.status != Status::Pass) unusable = kNotAModule;
  }
  setTranscriptListener(nullptr);
  return true;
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
      const std::optional<ChildMessage> message = decodeMessage(tag, fields);
      if (!message) return child.refuse(fmt::format("a malformed {} message", tagName(tag)));
      const size_t before = reader.next();
      reader.take(*message);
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
