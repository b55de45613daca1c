#pragma once
// Calls into a module library through a guard that measures what the call
// did to the 32-bit calling contract: the stack pointer, the callee-saved
// registers, the direction flag, the SSE control and status register and the
// x87 control word and register stack. The guard restores all of them
// itself, so a callee that breaks the contract cannot take the host down
// with it.
#include <cstdint>

#include "host/calling/fp_environment.h"

struct CallEffects {
  int32_t stackImbalance = 0;  // bytes the callee removed (positive) or left (negative); 0 for caller-cleans-up
  uint32_t mxcsrBefore = 0;
  uint32_t mxcsrAfter = 0;
  uint16_t x87ControlBefore = 0;
  uint16_t x87ControlAfter = 0;
  // TOP (status word bits 11-13) and the tag word: which x87 registers hold values.
  uint16_t x87TopBefore = 0;
  uint16_t x87TopAfter = 0;
  uint16_t x87TagsBefore = 0;
  uint16_t x87TagsAfter = 0;
  // EBX, ESI, EDI, EBP as they went into the callee and as it left them.
  uint32_t savedBefore[4] = {};
  uint32_t savedAfter[4] = {};
  bool directionFlagAfter = false;

  bool stackBalanced() const { return stackImbalance == 0; }
  bool sseControlIntact() const { return ((mxcsrBefore ^ mxcsrAfter) & kMxcsrControlBits) == 0; }
  bool x87ControlIntact() const { return x87ControlBefore == x87ControlAfter; }
  // Every call into the library returns in EAX, so nothing may be left on the x87 stack.
  bool x87StackIntact() const { return x87TopBefore == x87TopAfter && x87TagsBefore == x87TagsAfter; }
  bool calleeSavedIntact() const {
    for (int i = 0; i < 4; ++i)
      if (savedBefore[i] != savedAfter[i]) return false;
    return true;
  }
  bool directionFlagClear() const { return !directionFlagAfter; }
  bool intact() const {
    return stackBalanced() && sseControlIntact() && x87ControlIntact() && x87StackIntact() && calleeSavedIntact() &&
           directionFlagClear();
  }
};

inline constexpr int kGuardedCallMaxWords = 8;
inline constexpr const char* kCalleeSavedNames[4] = {"EBX", "ESI", "EDI", "EBP"};

// Calls `function` with `count` 32-bit argument words, pushed last to first,
// caller cleaning up; answers what the callee left in EAX. count <= 8.
// At the call ESP is `stackOffset` bytes above a 16-byte boundary (0, 4, 8
// or 12): 0 is what the Linux i386 ABI promises, a Windows caller promises
// only 4-byte alignment.
// Afterwards the host's stack pointer, EBX, ESI, EDI, EBP, the SSE control and
// status register and the x87 control word and stack are as they were before
// the call, and the direction flag is clear, whatever the callee did to them.
// Calls may nest (a library calling the host, which calls a library) and run
// on many threads at once. A null function, a count outside 0..8, null words
// with a count or another offset abort: they are the host's own bugs.
uint32_t guardedCall(const void* function, const uint32_t* words, int count, CallEffects& effects,
                     int stackOffset = 0);

// What a library left for the host when it called it: the same contract as
// on return, since the host's code relies on it just as the caller's does.
struct HostCallEntry {
  bool directionFlag = false;
  uint16_t x87Tags = 0xFFFF;  // the tag word: 0xFFFF when every x87 register is empty
  uint16_t x87Top = 0;

  bool directionFlagClear() const { return !directionFlag; }
  bool x87StackEmpty() const { return x87Tags == 0xFFFF; }
  bool intact() const { return directionFlagClear() && x87StackEmpty(); }
};

// The host's side of a library's call, in the host's own convention.
using HostCallTarget = int32_t (*)(const HostCallEntry& entry, void* record, int32_t opcode, int32_t index,
                                   int32_t value, void* pointer, float f);

// The callback to hand a library: it takes the library's six words
// (caller-cleans-up), notes what the library left in `entry` and calls
// `target` with the direction flag clear, the x87 stack empty under the
// library's control word and ESP on a 16-byte boundary; then it puts back the
// library's x87 state and flags, so the library goes on as it would have.
// The process has one target: the last one given here.
const void* guardedHostEntry(HostCallTarget target);

// Whether this thread is inside a guarded call, in the library or in a host
// call the library made: an exit() now is the library's.
bool insideGuardedCall();
