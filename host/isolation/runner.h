#pragma once
// Runs a group of checks in a child process with a time limit, so that a
// library that crashes, hangs or ends the process is reported rather than fatal.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/checks/check.h"
#include "host/isolation/protocol.h"
#include "host/loading/symbols.h"

struct RunOptions {
  std::string library;
  uint64_t seed = 1;
  double timeoutSeconds = 10.0;  // per check, from the last sign of life
  double maxSeconds = 0;         // the whole run; 0: no limit
  bool inProcess = false;        // one child for every check: a crash ends the rest
  bool transcript = false;
  bool strictRealtime = false;   // what the library calls on the audio path fails, not warns
  // Told of each check as it finishes, in order.
  std::function<void(const CheckResult&)> finished;
  // Told of each line the library prints.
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

std::vector<CheckResult> runGroup(const std::vector<const Check*>& checks, const RunOptions& options, RunState& state);

// The child's side (validate --child-run on Windows; the forked child on
// POSIX): runs the named checks and sends them on the channel, its
// transcript as the calls are made.
void runChecksAsChild(const std::vector<const Check*>& checks, const RunOptions& options);

// The broken entries as one line for a child's environment, and back.
std::string encodeBroken(const std::vector<std::pair<std::string, std::string>>& broken);
std::vector<std::pair<std::string, std::string>> decodeBroken(const std::string& text);
// The environment variable that carries them to a child on Windows.
inline constexpr char kBrokenVariable[] = "MODHOST_CHILD_BROKEN";
