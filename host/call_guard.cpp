#include "host/call_guard.h"

#include <cstddef>
#include <cstdlib>

// The thunk below is the only code between the host and a library function.
// After the call it trusts no register but EIP: the callee may have popped
// any number of bytes and clobbered EBX, ESI, EDI and EBP. So everything the
// thunk needs afterwards lives in a GuardFrame in guardedCall's own frame,
// and the thunk finds that frame again through a thread-local pointer, not
// through the stack or a register.
//
// Stack, from high to low addresses, while the callee runs:
//   guardedCall's frame (the GuardFrame), the thunk's return address
//   landing zone (CALL_GUARD_LANDING_ZONE bytes; a callee that pops too much lands here)
//   the argument words, aligned so the call happens on a 16-byte boundary
//   the callee's return address and frame
// On the way back the thunk steps another landing zone below wherever the
// callee left ESP before it calls anything, so a callee may pop up to two
// landing zones more than it was given without the thunk's own calls
// reaching the GuardFrame. That is also little enough to stay within the
// stack pages the callee's own call has touched or the one guard page below.

namespace {

struct GuardFrame {
  const void* function;      //  0
  const uint32_t* words;     //  4
  int32_t count;             //  8
  uint32_t espAtEntry;       // 12 the thunk's ESP on entry: points at its return address
  uint32_t espBeforePushes;  // 16
  uint32_t espAfter;         // 20 where the callee left ESP
  uint32_t result;           // 24 EAX
  uint32_t mxcsrBefore;      // 28
  uint32_t mxcsrAfter;       // 32
  uint16_t x87Before;        // 36
  uint16_t pad38;
  uint16_t x87After;         // 40
  uint16_t pad42;
  uint32_t ebx;              // 44 the host's callee-saved registers
  uint32_t esi;              // 48
  uint32_t edi;              // 52
  uint32_t ebp;              // 56
};
static_assert(offsetof(GuardFrame, function) == 0);
static_assert(offsetof(GuardFrame, words) == 4);
static_assert(offsetof(GuardFrame, count) == 8);
static_assert(offsetof(GuardFrame, espAtEntry) == 12);
static_assert(offsetof(GuardFrame, espBeforePushes) == 16);
static_assert(offsetof(GuardFrame, espAfter) == 20);
static_assert(offsetof(GuardFrame, result) == 24);
static_assert(offsetof(GuardFrame, mxcsrBefore) == 28);
static_assert(offsetof(GuardFrame, mxcsrAfter) == 32);
static_assert(offsetof(GuardFrame, x87Before) == 36);
static_assert(offsetof(GuardFrame, x87After) == 40);
static_assert(offsetof(GuardFrame, ebx) == 44);
static_assert(offsetof(GuardFrame, esi) == 48);
static_assert(offsetof(GuardFrame, edi) == 52);
static_assert(offsetof(GuardFrame, ebp) == 56);

// The innermost guarded call of this thread. A library may call the host,
// and the host may make a guarded call from there, so calls nest.
thread_local GuardFrame* currentFrame = nullptr;

// Called by the thunk with a sane, aligned stack; the asm name spares the
// thunk the platforms' different decorations.
__attribute__((used)) GuardFrame* frameOfThisThread() asm("call_guard_frame_of_this_thread");
__attribute__((used)) GuardFrame* frameOfThisThread() { return currentFrame; }

}  // namespace

// GCC emits top-level asm before any function while it is in .text and does
// not re-announce its section afterwards, so the asm must end in .text; COFF
// has no section stack.
#if defined(__ELF__)
#define CALL_GUARD_HIDDEN __attribute__((visibility("hidden")))
#define CALL_GUARD_ELF(text) text
#define CALL_GUARD_TEXT_BEGIN ".pushsection .text\n"
#define CALL_GUARD_TEXT_END ".popsection\n"
#else
#define CALL_GUARD_HIDDEN
#define CALL_GUARD_ELF(text)
#define CALL_GUARD_TEXT_BEGIN ".text\n"
#define CALL_GUARD_TEXT_END ".text\n"
#endif

extern "C" CALL_GUARD_HIDDEN uint32_t callGuardThunk(GuardFrame* frame) asm("call_guard_thunk");

#define CALL_GUARD_LANDING_ZONE "256"

// cdecl: uint32_t call_guard_thunk(GuardFrame* frame)
asm(CALL_GUARD_TEXT_BEGIN R"(
    .p2align 4
    .globl call_guard_thunk
)" CALL_GUARD_ELF(R"(
    .hidden call_guard_thunk
    .type call_guard_thunk, @function
)") R"(
call_guard_thunk:
    movl 4(%esp), %eax
    movl %ebx, 44(%eax)
    movl %esi, 48(%eax)
    movl %edi, 52(%eax)
    movl %ebp, 56(%eax)
    movl %esp, 12(%eax)
    stmxcsr 28(%eax)
    fnstcw 36(%eax)

    movl 8(%eax), %ecx
    leal (,%ecx,4), %edx
    subl $)" CALL_GUARD_LANDING_ZONE R"(, %esp
    subl %edx, %esp
    andl $-16, %esp
    addl %edx, %esp
    movl %esp, 16(%eax)
    movl 4(%eax), %edx
    testl %ecx, %ecx
    jz 2f
1:  pushl -4(%edx,%ecx,4)
    decl %ecx
    jnz 1b
2:  call *0(%eax)

    movl %eax, %esi
    movl %esp, %edi
    subl $)" CALL_GUARD_LANDING_ZONE R"(, %esp
    andl $-16, %esp
    subl $16, %esp
    stmxcsr (%esp)
    fnstcw 4(%esp)
    movl (%esp), %ebx
    movzwl 4(%esp), %ebp
    call call_guard_frame_of_this_thread

    movl %esi, 24(%eax)
    movl %edi, 20(%eax)
    movl %ebx, 32(%eax)
    movw %bp, 40(%eax)
    ldmxcsr 28(%eax)
    fldcw 36(%eax)
    cld
    movl 12(%eax), %esp
    movl 44(%eax), %ebx
    movl 48(%eax), %esi
    movl 52(%eax), %edi
    movl 56(%eax), %ebp
    movl 24(%eax), %eax
    ret
)" CALL_GUARD_ELF(R"(
    .size call_guard_thunk, . - call_guard_thunk
)") CALL_GUARD_TEXT_END);

uint32_t guardedCall(const void* function, const uint32_t* words, int count, CallEffects& effects) {
  // A host bug, not a library's: no verdict could be trusted after it.
  if (function == nullptr || count < 0 || count > kGuardedCallMaxWords || (count > 0 && words == nullptr)) {
    std::abort();
  }
  GuardFrame frame{};
  frame.function = function;
  frame.words = words;
  frame.count = count;

  GuardFrame* const outer = currentFrame;
  currentFrame = &frame;
  const uint32_t result = callGuardThunk(&frame);
  currentFrame = outer;

  const uint32_t expectedAfter = frame.espBeforePushes - 4u * static_cast<uint32_t>(count);
  effects.stackImbalance = static_cast<int32_t>(frame.espAfter - expectedAfter);
  effects.mxcsrBefore = frame.mxcsrBefore;
  effects.mxcsrAfter = frame.mxcsrAfter;
  effects.x87ControlBefore = frame.x87Before;
  effects.x87ControlAfter = frame.x87After;
  return result;
}
