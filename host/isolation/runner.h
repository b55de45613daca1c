#pragma once
// Runs a group of checks, normally in a child process with a time limit, so
// that a library that crashes or hangs is reported rather than fatal.
#include <functional>
#include <string>
#include <vector>

#include "host/checks/check.h"

struct RunOptions {
  std::string library;
  uint64_t seed = 1;
  double timeoutSeconds = 10.0;  // per check, from the last sign of life
  bool inProcess = false;
  bool transcript = false;
};

std::vector<CheckResult> runGroup(const std::vector<const Check*>& checks, const RunOptions& options);

// The child's side: runs the named checks and writes them to `out` as protocol lines.
void runChecksAsChild(const std::vector<const Check*>& checks, const RunOptions& options,
                      const std::function<void(const std::string&)>& out);
// The same for a child that is a program of its own (validate --child-run):
// the lines go to the channel its parent handed it, and what the library
// writes to stdout goes to stderr. Platform-specific.
void runChecksAsChild(const std::vector<const Check*>& checks, const RunOptions& options);

// Reading the protocol, shared by both platforms' runners.
class ChildReader {
 public:
  ChildReader(const std::vector<const Check*>& checks, std::vector<CheckResult>& results);
  void feed(const std::string& bytes);
  // The child ended or was stopped: the check it was running gets `status`.
  void end(Status status, const std::string& why);
  bool done() const { return next_ >= checks_.size(); }
  size_t next() const { return next_; }

 private:
  void line(const std::string& text);
  const std::vector<const Check*>& checks_;
  std::vector<CheckResult>& results_;
  size_t next_ = 0;  // the first check without a result
  std::string partial_;
  std::string crashNote_;
  std::vector<std::string> transcript_;
};

// Starts a child for checks[from...] and reads it until it ends; platform-specific.
void runChild(const std::vector<const Check*>& checks, const RunOptions& options, ChildReader& reader);
