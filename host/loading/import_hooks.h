#pragma once
// The library's own calls into the C runtime and the system that may block
// or allocate, seen through its import table (its GOT on Linux, its IAT on
// Windows): only the library's calls pass the patched entries, never the
// host's own. Every hook forwards to what the entry held; it only tells a
// witness on the calling thread, and the heap ledger, what it saw.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/loading/loader.h"

// Told of each watched call on the thread that made it.
class CallWitness {
 public:
  virtual ~CallWitness() = default;
  // `function` as the library imports it; `bytes` what an allocation asked
  // for, -1 where the call takes no size.
  virtual void called(const char* function, int64_t bytes) = 0;
};

// While it lives, this thread's calls through the patched entries go to
// `witness` (null: to none); the one before is back afterwards.
class WitnessedCalls {
 public:
  explicit WitnessedCalls(CallWitness* witness);
  ~WitnessedCalls();
  WitnessedCalls(const WitnessedCalls&) = delete;
  WitnessedCalls& operator=(const WitnessedCalls&) = delete;

 private:
  CallWitness* outer_;
};

// The heap blocks the library holds, by address, from every thread, while
// the ledger lives (one at a time). A block given back that the ledger
// never saw taken (taken before it, or by someone else) is not counted.
class HeapLedger {
 public:
  HeapLedger();
  ~HeapLedger();
  HeapLedger(const HeapLedger&) = delete;
  HeapLedger& operator=(const HeapLedger&) = delete;

  int64_t liveBytes() const;

  void took(const void* block, size_t bytes);
  void gave(const void* block);

 private:
  mutable std::mutex lock_;
  std::unordered_map<uintptr_t, size_t> blocks_;
  int64_t bytes_ = 0;
};

namespace import_hooks {
struct Hook;
}

// The hooks in one loaded library's import table, put back as found when
// this goes, which must be before the library is unloaded.
class ImportHooks {
 public:
  ImportHooks() = default;
  ~ImportHooks();
  ImportHooks(const ImportHooks&) = delete;
  ImportHooks& operator=(const ImportHooks&) = delete;

  // Patches the entries of every watched function the library imports.
  // Answers "" or why its table could not be read.
  std::string install(const Library& library);
  // The entries patched.
  size_t patched() const { return slots_.size(); }

 private:
  struct Slot {
    void** at;
    void* held;
    void* hook;
    bool sealed;
  };
  // Points the entry at `at` to the hook when it holds the hook's real function.
  void patch(void** at, import_hooks::Hook& hook, bool sealed);
  std::vector<Slot> slots_;
};

// The hooks' shared part, for the platform files.
namespace import_hooks {
// A watched function: the name the library imports it by, the hook, and what
// the library's entries held before (the real function; one for every library).
struct Hook {
  const char* name;
  void* replacement;
  void** original;
};
// A hook's real function, called as it was imported.
template <class Function>
Function real(void* original) {
  return reinterpret_cast<Function>(original);
}
// A hook as the table holds it.
inline void* address(auto function) { return reinterpret_cast<void*>(function); }
// The hooks every platform's C runtime has, then the platform's own.
std::vector<Hook> commonHooks();
std::vector<Hook> platformHooks();
// The hook for `name`, or null.
Hook* find(const char* name);
// A call seen: told to this thread's witness.
void note(const char* function, int64_t bytes = -1);
// Heap blocks seen, for the ledger.
void took(const void* block, size_t bytes);
void gave(const void* block);
// Puts `value` into the word at `slot`; a `sealed` slot's page is read-only
// and is so again afterwards. Answers whether it could.
bool writeSlot(void** slot, void* value, bool sealed);
}  // namespace import_hooks
