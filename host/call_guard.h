#pragma once
// Calls into a module library through a guard that measures what the call
// did to the 32-bit calling contract: the stack pointer, the SSE control and
// status register and the x87 control word. The guard restores the stack
// pointer itself, so a callee that pops its own arguments cannot take the
// host down with it.
#include <cstdint>

struct CallEffects {
  int32_t stackImbalance = 0;  // bytes the callee removed (positive) or left (negative); 0 for caller-cleans-up
  uint32_t mxcsrBefore = 0;
  uint32_t mxcsrAfter = 0;
  uint16_t x87ControlBefore = 0;
  uint16_t x87ControlAfter = 0;

  bool stackBalanced() const { return stackImbalance == 0; }
  // The control bits only: rounding, masks, flush-to-zero, denormals-are-zero.
  // The sticky exception flags (bits 0-5) may be raised by any arithmetic.
  bool sseControlIntact() const { return ((mxcsrBefore ^ mxcsrAfter) & ~0x3Fu) == 0; }
  bool x87ControlIntact() const { return x87ControlBefore == x87ControlAfter; }
  bool intact() const { return stackBalanced() && sseControlIntact() && x87ControlIntact(); }
};

inline constexpr int kGuardedCallMaxWords = 8;

// Calls `function` with `count` 32-bit argument words, pushed last to first,
// caller cleaning up; answers what the callee left in EAX. count <= 8.
// Afterwards the host's stack pointer, EBX, ESI, EDI, EBP, the SSE control and
// status register and the x87 control word are as they were before the call,
// and the direction flag is clear, whatever the callee did to them. Calls may
// nest (a library calling the host, which calls a library) and run on many
// threads at once. A null function, a count outside 0..8 or null words with
// a count abort: they are the host's own bugs.
uint32_t guardedCall(const void* function, const uint32_t* words, int count, CallEffects& effects);
