#pragma once
// The one way the host calls into a library: exports, dispatchers, process
// routines and event entries all come through here, so every call is
// measured against the 32-bit calling contract and written to the transcript.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/calling/call_guard.h"
#include "host/calling/fp_environment.h"
#include "host/calling/transcript.h"

struct ContractBreach {
  int count = 0;
  std::string firstCall;  // the first call that broke the rule
  CallEffects firstEffects;
};

// The same for calls the library made into the host.
struct HostCallBreach {
  int count = 0;
  std::string firstCall;  // the host operation, by name
  HostCallEntry firstEntry;
};

// The library handed the host a null entry and the host was about to call
// it. Thrown only where no library code is on the stack; the check fails
// with what().
class NullEntry : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An entry that hung or crashed in an earlier check is not called again:
// a check that reaches it ends as not run. Thrown, like NullEntry, only where
// no library code is on the stack.
class NotRun : public std::runtime_error {
 public:
  NotRun(const std::string& cause, const std::string& entry) : std::runtime_error(cause), entry(entry) {}
  std::string entry;
};

// The entries not to call again in this process, each with its cause
// ("getModuleProperties hung in description.module-zero").
void setBrokenEntries(std::vector<std::pair<std::string, std::string>> entries);

// The entry this thread is calling now (the innermost), for a crash report; a
// text that lives while the call does. Null outside any call.
const char* entryInFlight();
// The same, or when this thread calls none, another thread's: for a watcher
// of time limits, which runs on a thread of its own. Null when no thread is
// inside a call.
const char* anyEntryInFlight();

class Caller {
 public:
  explicit Caller(Transcript& transcript) : transcript_(transcript) {}

  // Calls `function` with up to eight 32-bit words (cdecl); answers EAX.
  // A null `function` is not called: it throws NullEntry, or answers 0
  // inside a call from the library (nothing may unwind through its frames).
  uint32_t call(const std::string& what, const void* function, std::initializer_list<uint32_t> words);

  // A call the library made into the host (`what`: the operation by name)
  // found the state `entry` says.
  void noteHostCall(const std::string& what, const HostCallEntry& entry);

  // ESP above a 16-byte boundary at every call from now on (0, 4, 8 or 12).
  void setStackOffset(int bytes) { stackOffset_ = bytes; }

  // The floating-point environment the host keeps on this thread, taken
  // before the library was loaded. Library code that runs outside any call
  // (its init and fini functions, a thread or handler of its own) must leave
  // it too: every outermost call on this thread looks for it first.
  void keepEnvironment(const FpEnvironment& environment);
  // Library code ran outside any call (`when`: "while loading the library"):
  // a change it left is noted, and the host's environment put back.
  void watchEnvironment(const std::string& when);

  int calls() const { return calls_; }
  const ContractBreach& stack() const { return stack_; }
  const ContractBreach& sseControl() const { return sse_; }
  const ContractBreach& x87Control() const { return x87_; }
  const ContractBreach& x87Stack() const { return x87Stack_; }
  const ContractBreach& calleeSaved() const { return calleeSaved_; }
  const ContractBreach& directionFlag() const { return direction_; }
  const HostCallBreach& hostDirectionFlag() const { return hostDirection_; }
  const HostCallBreach& hostX87Stack() const { return hostX87Stack_; }
  // Changes made outside any call; firstCall says when ("while unloading the library").
  const ContractBreach& sseControlOutside() const { return sseOutside_; }
  const ContractBreach& x87ControlOutside() const { return x87Outside_; }

 private:
  bool environmentMoved() const;

  Transcript& transcript_;
  int calls_ = 0;
  int depth_ = 0;
  int stackOffset_ = 0;
  ContractBreach stack_, sse_, x87_, x87Stack_, calleeSaved_, direction_, null_, sseOutside_, x87Outside_;
  HostCallBreach hostDirection_, hostX87Stack_;
  bool keeping_ = false;
  FpEnvironment kept_;
  std::thread::id keptOn_;
};
