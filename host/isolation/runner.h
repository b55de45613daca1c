#pragma once
// Runs a group of checks in a child process with a time limit, so that a
// library that crashes, hangs or ends the process is reported rather than fatal.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "host/checks/check.h"
#include "host/isolation/protocol_messages.h"
#include "host/loading/symbols.h"

struct RunOptions {
  std::string library;
  uint64_t seed = 1;
  double timeoutSeconds = 10.0;  // per check, from the last sign of life
  double maxSeconds = 0;         // the whole run; 0: no limit
  bool inProcess = false;        // one child for every check: a crash ends the rest
  bool transcript = false;
  bool strictRealtime = false;   // what the library calls on the audio path fails, not warns
  // Told of each check as it finishes, in order, and of each line the
  // library prints: the validation run sets them for its groups.
  std::function<void(const CheckResult&)> finished;
  std::function<void(const std::string&)> libraryOutput;
};

// What one run has learnt so far, across its groups.
struct RunState {
  // Entries that crashed while describing the module or opening a part,
  // with the fault: the checks that reach them are not run. A hang stops
  // the whole run instead (`stopped`).
  std::vector<std::pair<std::string, std::string>> broken;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool outOfTime = false;  // --max-time ran out; the checks left were not run
  std::string stopped;     // why no further check runs (the library broke the run itself); empty: none
  std::map<std::string, SymbolTable> symbols;  // per library file, for crash reports
  double secondsLeft(const RunOptions& options) const;  // of --max-time; a large number without one
};

// A child reports its own timeout, with the calls before it; the parent ends
// a child that has not done so this long after the limit (a loaded machine
// may be slow to let it, or the library kept the child's own limit away).
inline constexpr double kChildGraceSeconds = 3.0;

// The cause of every check after exports.present fails.
inline constexpr char kNotAModule[] = "the library is not a loadable module library";

// What a validate child runs, all of it. The forked child on POSIX runs it
// from its text as modhost on Windows does from its one argument
// (validate --child-run=TEXT).
struct ChecksChild {
  std::string library;
  uint64_t seed = 1;
  double timeoutSeconds = 10.0;  // per check
  double maxSeconds = 0;         // what is left of the run's; 0: no limit
  std::vector<std::string> checks;  // by name, in running order
  // Entries not to call again, each with its cause (RunState::broken).
  std::vector<std::pair<std::string, std::string>> broken;
  template <class M> static auto fields(M& m) {
    return std::tie(m.library, m.seed, m.timeoutSeconds, m.maxSeconds, m.checks, m.broken);
  }

  std::string encode() const { return joinFields(::encode(*this)); }
  // None from a text that is no child's description.
  static std::optional<ChecksChild> decode(const std::string& text) { return ::decode<ChecksChild>(splitFields(text)); }
};

std::vector<CheckResult> runGroup(const std::vector<const Check*>& checks, const RunOptions& options, RunState& state);

// The child's side: runs the checks its description names and sends them
// on the channel, its transcript as the calls are made. False in a process
// that is no child of modhost's, or with a text that describes none.
bool runChecksAsChild(const std::string& description);
