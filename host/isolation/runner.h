#pragma once
// Runs a group of checks, normally in a child process with a time limit, so
// that a library that crashes or hangs is reported rather than fatal.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/checks/check.h"
#include "host/loading/symbols.h"

struct RunOptions {
  std::string library;
  uint64_t seed = 1;
  double timeoutSeconds = 10.0;  // per check, from the last sign of life
  double maxSeconds = 0;         // the whole run; 0: no limit
  bool inProcess = false;
  bool transcript = false;
  // Told of each check as it finishes, in order.
  std::function<void(const CheckResult&)> finished;
};

// What one run has learnt so far, across its groups.
struct RunState {
  // Entries that hung or crashed where every later check needs them, with
  // the fault: the checks that reach them are not run.
  std::vector<std::pair<std::string, std::string>> broken;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool outOfTime = false;  // --max-time was reached; the checks left were not run
  std::map<std::string, SymbolTable> symbols;  // per library file, for crash reports
  double secondsLeft(const RunOptions& options) const;  // of --max-time; a large number without one
};

// A child reports its own timeout, with the calls before it; the parent ends
// a child that has not done so this long after the limit (a loaded machine
// may be slow to let it).
inline constexpr double kChildGraceSeconds = 3.0;

std::vector<CheckResult> runGroup(const std::vector<const Check*>& checks, const RunOptions& options, RunState& state);

// The child's side: runs the named checks and writes them to `out` as
// protocol lines, its transcript as the calls are made.
void runChecksAsChild(const std::vector<const Check*>& checks, const RunOptions& options,
                      const std::function<void(const std::string&)>& out);
// The same for a child that is a program of its own (validate --child-run):
// the lines go to the channel its parent handed it, and what the library
// writes to stdout goes to stderr. Platform-specific.
void runChecksAsChild(const std::vector<const Check*>& checks, const RunOptions& options);

// The broken entries as one line for a child's environment, and back.
std::string encodeBroken(const std::vector<std::pair<std::string, std::string>>& broken);
std::vector<std::pair<std::string, std::string>> decodeBroken(const std::string& text);

// Reading the protocol, shared by both platforms' runners.
class ChildReader {
 public:
  ChildReader(const std::vector<const Check*>& checks, std::vector<CheckResult>& results, const RunOptions& options,
              RunState& state);
  void feed(const std::string& bytes);
  // The child ended or was stopped: the check it was running gets `status`.
  void end(Status status, const std::string& why);
  bool done() const { return next_ >= checks_.size(); }
  size_t next() const { return next_; }

 private:
  void line(const std::string& text);
  void finish(CheckResult r);
  std::string crashText(const std::vector<std::string>& fields);
  const std::vector<const Check*>& checks_;
  std::vector<CheckResult>& results_;
  const RunOptions& options_;
  RunState& state_;
  size_t next_ = 0;  // the first check without a result
  std::string partial_;
  std::string crashNote_, timeoutNote_;
  std::string entry_;  // the entry being called when the child crashed or hung
  // The transcript of the running check: each call's text, its result once returned.
  struct Call {
    std::string text, note;
    bool returned = false;
    uint32_t result = 0;
  };
  std::vector<Call> calls_;
  size_t moreCalls_ = 0;
};

// Starts a child for checks[from...] and reads it until it ends; platform-specific.
// `limit` is the time limit for the check running now, in seconds.
void runChild(const std::vector<const Check*>& checks, const RunOptions& options, RunState& state,
              ChildReader& reader);
