#include "host/calling/caller.h"

#include <atomic>
#include <exception>
#include <vector>

namespace {
std::vector<std::pair<std::string, std::string>> broken;

// The entry each calling thread is in, its innermost, one slot a thread: a
// crash handler names its own thread's, the time limit's watcher any
// thread's. A slot is taken at a thread's outermost call and given back when
// that returns; null is a free slot. One shared pointer would be left
// pointing at a returned call's text when two threads' calls end out of order.
constexpr int kSlots = 64;
std::atomic<const char*> inFlight[kSlots];
thread_local int slotOfThisThread = -1;

int takeSlot(const char* entry) {
  for (int i = 0; i < kSlots; ++i) {
    const char* none = nullptr;
    if (inFlight[i].compare_exchange_strong(none, entry)) return i;
  }
  return -1;  // more threads calling at once than slots: this one goes unnamed
}

class InFlight {
 public:
  explicit InFlight(const char* entry) : outermost_(slotOfThisThread < 0) {
    if (outermost_)
      slotOfThisThread = takeSlot(entry);
    else
      outer_ = inFlight[slotOfThisThread].exchange(entry);
  }
  ~InFlight() {
    if (slotOfThisThread < 0) return;
    inFlight[slotOfThisThread].store(outer_);
    if (outermost_) slotOfThisThread = -1;
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  bool outermost_;
  const char* outer_ = nullptr;
};

void note(ContractBreach& breach, const std::string& what, const CallEffects& effects) {
  if (breach.count++ == 0) {
    breach.firstCall = what;
    breach.firstEffects = effects;
  }
}
}  // namespace

void setBrokenEntries(std::vector<std::pair<std::string, std::string>> entries) { broken = std::move(entries); }

const char* entryInFlight() { return slotOfThisThread >= 0 ? inFlight[slotOfThisThread].load() : nullptr; }

const char* anyEntryInFlight() {
  if (const char* own = entryInFlight()) return own;
  for (const std::atomic<const char*>& entry : inFlight)
    if (const char* what = entry.load()) return what;
  return nullptr;
}

void Caller::keepEnvironment(const FpEnvironment& environment) {
  keeping_ = true;
  kept_ = environment;
  keptOn_ = std::this_thread::get_id();
}

bool Caller::environmentMoved() const {
  // Another thread's environment is its own.
  return keeping_ && std::this_thread::get_id() == keptOn_ && !readFpEnvironment().sameControls(kept_);
}

void Caller::watchEnvironment(const std::string& when) {
  if (!environmentMoved()) return;
  const FpEnvironment found = readFpEnvironment();
  CallEffects effects;
  effects.mxcsrBefore = kept_.mxcsr;
  effects.mxcsrAfter = found.mxcsr;
  effects.x87ControlBefore = kept_.x87Control;
  effects.x87ControlAfter = found.x87Control;
  if (!found.sameSseControl(kept_)) note(sseOutside_, when, effects);
  if (!found.sameX87Control(kept_)) note(x87Outside_, when, effects);
  setFpEnvironment(kept_);
}

void Caller::noteHostCall(const std::string& what, const HostCallEntry& entry) {
  auto noteIn = [&](HostCallBreach& breach) {
    if (breach.count++ == 0) {
      breach.firstCall = what;
      breach.firstEntry = entry;
    }
  };
  if (!entry.directionFlagClear()) noteIn(hostDirection_);
  if (!entry.x87StackEmpty()) noteIn(hostX87Stack_);
}

uint32_t Caller::call(const std::string& what, const void* function, std::initializer_list<uint32_t> words) {
  for (const auto& [entry, cause] : broken)
    if (entry == what && depth_ == 0 && std::uncaught_exceptions() == 0) throw NotRun(cause, entry);
  const std::vector<uint32_t> args(words);
  CallEffects effects;
  ++calls_;
  const size_t entry = transcript_.add({false, what, args, 0, ""});
  if (function == nullptr) {
    note(null_, what, effects);
    transcript_.setResult(entry, 0);
    if (depth_ == 0 && std::uncaught_exceptions() == 0) throw NullEntry(what + " entry is null");
    return 0;
  }
  // Only the outermost call finds the host's environment: within a call the
  // library may change it for as long as it restores it before returning.
  if (!insideGuardedCall() && environmentMoved()) watchEnvironment("between calls, seen before " + what);
  ++depth_;
  uint32_t result;
  {
    const InFlight calling(what.c_str());
    result = guardedCall(function, args.data(), static_cast<int>(args.size()), effects, stackOffset_);
  }
  --depth_;
  if (!effects.stackBalanced()) note(stack_, what, effects);
  if (!effects.sseControlIntact()) note(sse_, what, effects);
  if (!effects.x87ControlIntact()) note(x87_, what, effects);
  if (!effects.x87StackIntact()) note(x87Stack_, what, effects);
  if (!effects.calleeSavedIntact()) note(calleeSaved_, what, effects);
  if (!effects.directionFlagClear()) note(direction_, what, effects);
  transcript_.setResult(entry, result);
  return result;
}
