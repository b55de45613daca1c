#include "host/calling/call_guard.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

// The thunk below is the only code between the host and a library function.
// After the call it trusts no register but EIP: the callee may have popped
// any number of bytes, clobbered EBX, ESI, EDI and EBP, set the direction
// flag and left values on the x87 stack. So everything the
// thunk needs afterwards lives in a GuardFrame in guardedCall's own frame,
// and the thunk finds that frame again through a thread-local pointer, not
// through the stack or a register.
//
// Stack, from high to low addresses, while the callee runs:
//   guardedCall's frame (the GuardFrame), the thunk's return address
//   landing zone (CALL_GUARD_LANDING_ZONE bytes; a callee that pops too much lands here)
//   the argument words, placed so the call happens at the offset asked for
//   above a 16-byte boundary
//   the callee's return address and frame
// On the way back the thunk steps another landing zone below wherever the
// callee left ESP before it calls anything, so a callee may pop up to two
// landing zones more than it was given without the thunk's own calls
// reaching the GuardFrame. That is also little enough to stay within the
// stack pages the callee's own call has touched or the one guard page below.
//
// The other way, a library calling the host, goes through the host thunk
// further down. It trusts neither the direction flag, the x87 stack nor the
// alignment the library called it with, and needs nothing but EBP, which
// the host's code keeps as the ABI says. Stack while the host serves the call:
//   the library's six argument words, its return address
//   the library's EBP (EBP points here), its EFLAGS
//   its x87 state (FNSAVE, 108 bytes, 16-byte aligned), the host's stack
// the x87 stack emptied (FNSAVE initialises it), the library's control word
// loaded again. On the way back FRSTOR and POPFL give the library its own.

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
  int32_t stackOffset;       // 36 ESP at the call, above a 16-byte boundary
  uint32_t saved[4];         // 40 the host's EBX, ESI, EDI, EBP
  uint32_t savedAfter[4];    // 56 the same registers as the callee left them
  uint32_t eflagsAfter;      // 72
  uint32_t x87Before[7];     // 76 FNSTENV image: control, status, tag word, pointers
  uint32_t x87After[7];      // 104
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
static_assert(offsetof(GuardFrame, stackOffset) == 36);
static_assert(offsetof(GuardFrame, saved) == 40);
static_assert(offsetof(GuardFrame, savedAfter) == 56);
static_assert(offsetof(GuardFrame, eflagsAfter) == 72);
static_assert(offsetof(GuardFrame, x87Before) == 76);
static_assert(offsetof(GuardFrame, x87After) == 104);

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
    movl %ebx, 40(%eax)
    movl %esi, 44(%eax)
    movl %edi, 48(%eax)
    movl %ebp, 52(%eax)
    movl %esp, 12(%eax)
    stmxcsr 28(%eax)
    fnstenv 76(%eax)
    fldenv 76(%eax)
    cld

    movl 8(%eax), %ecx
    leal (,%ecx,4), %edx
    subl $)" CALL_GUARD_LANDING_ZONE R"(, %esp
    subl %edx, %esp
    subl $16, %esp
    andl $-16, %esp
    addl %edx, %esp
    addl 36(%eax), %esp
    movl %esp, 16(%eax)
    movl 4(%eax), %edx
    testl %ecx, %ecx
    jz 2f
1:  pushl -4(%edx,%ecx,4)
    decl %ecx
    jnz 1b
2:  call *0(%eax)

    # What the callee left, kept in a scratch area below a landing zone
    # under its ESP until the frame is found again.
    movl %esp, %ecx
    subl $)" CALL_GUARD_LANDING_ZONE R"(, %esp
    andl $-16, %esp
    subl $64, %esp
    movl %eax, 0(%esp)
    movl %ecx, 4(%esp)
    movl %ebx, 8(%esp)
    movl %esi, 12(%esp)
    movl %edi, 16(%esp)
    movl %ebp, 20(%esp)
    pushfl
    popl %eax
    movl %eax, 24(%esp)
    stmxcsr 28(%esp)
    fnstenv 32(%esp)
    cld
    call call_guard_frame_of_this_thread

    movl 0(%esp), %ecx
    movl %ecx, 24(%eax)
    movl 4(%esp), %ecx
    movl %ecx, 20(%eax)
    movl 8(%esp), %ecx
    movl %ecx, 56(%eax)
    movl 12(%esp), %ecx
    movl %ecx, 60(%eax)
    movl 16(%esp), %ecx
    movl %ecx, 64(%eax)
    movl 20(%esp), %ecx
    movl %ecx, 68(%eax)
    movl 24(%esp), %ecx
    movl %ecx, 72(%eax)
    movl 28(%esp), %ecx
    movl %ecx, 32(%eax)
    leal 32(%esp), %esi
    leal 104(%eax), %edi
    movl $7, %ecx
    rep movsl
    ldmxcsr 28(%eax)
    fldenv 76(%eax)
    movl 12(%eax), %esp
    movl 40(%eax), %ebx
    movl 44(%eax), %esi
    movl 48(%eax), %edi
    movl 52(%eax), %ebp
    movl 24(%eax), %eax
    ret
)" CALL_GUARD_ELF(R"(
    .size call_guard_thunk, . - call_guard_thunk
)") CALL_GUARD_TEXT_END);

namespace {
std::atomic<HostCallTarget> hostTarget{nullptr};

// Called by the host thunk with the library's flags, x87 status and tag
// words, then its six words.
__attribute__((used)) int32_t hostCall(uint32_t eflags, uint32_t x87Status, uint32_t x87Tags, void* record,
                                       int32_t opcode, int32_t index, int32_t value, void* pointer,
                                       float f) asm("call_guard_host_call");
__attribute__((used)) int32_t hostCall(uint32_t eflags, uint32_t x87Status, uint32_t x87Tags, void* record,
                                       int32_t opcode, int32_t index, int32_t value, void* pointer, float f) {
  HostCallEntry entry;
  entry.directionFlag = (eflags & 0x400u) != 0;
  entry.x87Tags = static_cast<uint16_t>(x87Tags);
  entry.x87Top = static_cast<uint16_t>((x87Status >> 11) & 7);
  const HostCallTarget target = hostTarget.load();
  return target != nullptr ? target(entry, record, opcode, index, value, pointer, f) : 0;
}
}  // namespace

extern "C" CALL_GUARD_HIDDEN int32_t hostThunk() asm("call_guard_host_thunk");

// cdecl: int32_t call_guard_host_thunk(record, opcode, index, value, pointer, float)
asm(CALL_GUARD_TEXT_BEGIN R"(
    .p2align 4
    .globl call_guard_host_thunk
)" CALL_GUARD_ELF(R"(
    .hidden call_guard_host_thunk
    .type call_guard_host_thunk, @function
)") R"(
call_guard_host_thunk:
    pushl %ebp
    movl %esp, %ebp
    pushfl
    cld
    subl $112, %esp
    andl $-16, %esp
    fnsave (%esp)
    fldcw (%esp)
    movl %esp, %eax
    subl $12, %esp
    pushl 28(%ebp)
    pushl 24(%ebp)
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    pushl 8(%ebp)
    pushl 8(%eax)
    pushl 4(%eax)
    pushl -4(%ebp)
    call call_guard_host_call

    # The FNSAVE image is found again from EBP, as it was placed.
    leal -116(%ebp), %ecx
    andl $-16, %ecx
    frstor (%ecx)
    leal -4(%ebp), %esp
    popfl
    popl %ebp
    ret
)" CALL_GUARD_ELF(R"(
    .size call_guard_host_thunk, . - call_guard_host_thunk
)") CALL_GUARD_TEXT_END);

const void* guardedHostEntry(HostCallTarget target) {
  hostTarget.store(target);
  return reinterpret_cast<const void*>(&hostThunk);
}

uint32_t guardedCall(const void* function, const uint32_t* words, int count, CallEffects& effects, int stackOffset) {
  // A host bug, not a library's: no verdict could be trusted after it.
  if (function == nullptr || count < 0 || count > kGuardedCallMaxWords || (count > 0 && words == nullptr) ||
      stackOffset < 0 || stackOffset > 12 || stackOffset % 4 != 0) {
    std::abort();
  }
  GuardFrame frame{};
  frame.function = function;
  frame.words = words;
  frame.count = count;
  frame.stackOffset = stackOffset;

  GuardFrame* const outer = currentFrame;
  currentFrame = &frame;
  const uint32_t result = callGuardThunk(&frame);
  currentFrame = outer;

  const uint32_t expectedAfter = frame.espBeforePushes - 4u * static_cast<uint32_t>(count);
  effects.stackImbalance = static_cast<int32_t>(frame.espAfter - expectedAfter);
  effects.mxcsrBefore = frame.mxcsrBefore;
  effects.mxcsrAfter = frame.mxcsrAfter;
  effects.x87ControlBefore = static_cast<uint16_t>(frame.x87Before[0]);
  effects.x87ControlAfter = static_cast<uint16_t>(frame.x87After[0]);
  effects.x87TopBefore = static_cast<uint16_t>((frame.x87Before[1] >> 11) & 7);
  effects.x87TopAfter = static_cast<uint16_t>((frame.x87After[1] >> 11) & 7);
  effects.x87TagsBefore = static_cast<uint16_t>(frame.x87Before[2]);
  effects.x87TagsAfter = static_cast<uint16_t>(frame.x87After[2]);
  for (int i = 0; i < 4; ++i) {
    effects.savedBefore[i] = frame.saved[i];
    effects.savedAfter[i] = frame.savedAfter[i];
  }
  effects.directionFlagAfter = (frame.eflagsAfter & 0x400u) != 0;
  return result;
}

bool insideGuardedCall() { return currentFrame != nullptr; }
