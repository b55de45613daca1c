/*
 * Sends small callees through guardedCall and compares the result, the measured CallEffects and
 * the state the host gets back with what each callee is known to do. Breaches that C++ can express
 * are ordinary functions, and the rest are written in a block of 32-bit x86 assembly. A table of
 * cases drives the main test, while a second parameterized test goes through an assembly probe,
 * because C++ cannot pin values in callee-saved registers. The remaining tests cover nesting,
 * threads, stack alignment and the word limit. The helpers that read the control words, tags and
 * direction flag check the host's state independently of the guard.
 */
#include "host/calling/call_guard.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/abi/calling_convention.h"
#include "tests/host/guard/fp_bits.h"

// A stdcall callee removes its own arguments with its return instruction, so ESP comes back 4
// bytes higher for each word it declares.
#define STDCALL __attribute__((stdcall))

namespace {

uint16_t x87Control() {
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

void setX87Control(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// The protected-mode x87 environment is 28 bytes, seven words, with the tag word third. Each of
// the eight registers has two tag bits and 11 means empty, so 0xFFFF is an empty stack.
uint16_t x87Tags() {
  uint32_t environment[7];
  // Storing the environment also masks all x87 exceptions, so it is loaded straight back. Without
  // that, reading the tags would change the control word.
  asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
  return static_cast<uint16_t>(environment[2]);
}

// Bit 10 of EFLAGS, 0x400, is the direction flag, which the calling convention requires to be
// clear at calls and returns.
bool directionFlag() {
  uint32_t flags;
  asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
  return (flags & 0x400) != 0;
}

// Callees, each breaking at most one part of the calling contract.

int32_t PLUGCALL seven() { return 7; }
// Each argument lands in its own decimal place, so words 1, 2, 3 give 123 and swapped words would
// give another number.
int32_t PLUGCALL weighDigits(int32_t a, int32_t b, int32_t c) { return a * 100 + b * 10 + c; }
int32_t STDCALL negate(int32_t a) { return -a; }
int32_t STDCALL weighDigitsPopping(int32_t a, int32_t b, int32_t c) { return a * 100 + b * 10 + c; }

int32_t PLUGCALL roundDownward() {
  // Rounding is a two-bit field, so it is cleared before the new mode is put in; a plain OR could
  // combine two modes into a third.
  _mm_setcsr((_mm_getcsr() & ~kRoundingBits) | kRoundDown);
  return 1;
}

int32_t PLUGCALL flushToZero() {
  _mm_setcsr(_mm_getcsr() | kFlushToZero);
  return 1;
}

volatile float sink;
// One third has no exact float value, so the division raises the inexact flag and leaves the
// control bits alone. The volatile operand stops the compiler from folding the division, and the
// store to sink keeps it from being dropped. The flag reaches MXCSR only when float arithmetic is
// compiled to SSE.
int32_t PLUGCALL divideInexactly() {
  volatile float one = 1.0f;
  sink = one / 3.0f;
  return 1;
}

int32_t PLUGCALL singlePrecisionX87() {
  // A precision field of zero selects 24-bit single precision on the x87.
  setX87Control(static_cast<uint16_t>(x87Control() & ~kX87Precision));
  return 1;
}

}  // namespace

// Callees that only assembly can write, and a probe that holds known values
// in the host's callee-saved registers across a guarded call.
extern "C" {
// The asm labels fix the symbol names, so the assembly below can define them without regard to a
// platform's leading underscore.
int32_t clobberRegisters() asm("guard_test_clobber");
// Declared without stdcall although it returns with "ret $8". That does no harm because only its
// address is used and the guard makes the call.
int32_t clobberRegistersPoppingTwo(int32_t, int32_t) asm("guard_test_clobber_pop2");
// Lifts its return address, pushes a zero beneath it and returns, so ESP ends 4 bytes lower than a
// balanced call leaves it.
int32_t leaveOneWord() asm("guard_test_leave_word");
int32_t setDirectionFlag() asm("guard_test_std");
int32_t pushOnX87Stack() asm("guard_test_fld1");
int32_t clobberEbpOnly() asm("guard_test_clobber_ebp");
uint32_t espAtEntry() asm("guard_test_esp_at_entry");
int32_t popFarTooMuch() asm("guard_test_pop_512");
// The callee's result is dropped; registersAfter receives EBX, ESI, EDI and EBP in that order and
// needs room for four words.
void probeRegisters(const void* function, const uint32_t* words, int count, CallEffects* effects,
                    uint32_t* registersAfter) asm("guard_test_probe");
}

#if defined(__ELF__)
// Hidden visibility lets the probe call its target directly. In position-independent i386 code a
// call through the procedure linkage table needs EBX to hold the GOT address, and the probe has
// put a marker there.
#define TEST_HIDDEN __attribute__((visibility("hidden")))
// Pushing and popping the section puts the assembler back where the compiler had it, so code
// generated after this block goes to the right place.
#define TEST_TEXT_BEGIN ".pushsection .text\n"
#define TEST_TEXT_END ".popsection\n"
#else
#define TEST_HIDDEN
#define TEST_TEXT_BEGIN ".text\n"
#define TEST_TEXT_END ".text\n"
#endif

// Called from the probe: external linkage keeps its calling convention plain.
extern "C" TEST_HIDDEN uint32_t probeTarget(const void* function, const uint32_t* words, int count,
                                            CallEffects* effects) asm("guard_test_probe_target");
extern "C" uint32_t probeTarget(const void* function, const uint32_t* words, int count, CallEffects* effects) {
  return guardedCall(function, words, count, *effects);
}

// In the probe, four saved registers, the return address and 12 bytes of padding put the first
// argument at 32(%esp) and effects at 44(%esp). Each push lowers ESP by 4, so the repeated
// 44(%esp) names effects, then count, words and function, which is the right-to-left order cdecl
// wants. The padding also keeps the call on a 16-byte boundary. Once those 16 bytes are removed,
// registersAfter is at 48(%esp). EBX, ESI, EDI and EBP are stored before the pops bring back the
// probe's own caller's values.
asm(TEST_TEXT_BEGIN R"(
    .p2align 4
guard_test_clobber:
    movl $0xBAD0000B, %ebx
    movl $0xBAD0005E, %esi
    movl $0xBAD000D1, %edi
    movl $0xBAD000BE, %ebp
    movl $0x600D, %eax
    ret

    .p2align 4
guard_test_clobber_pop2:
    movl $0xBAD0000B, %ebx
    movl $0xBAD0005E, %esi
    movl $0xBAD000D1, %edi
    movl $0xBAD000BE, %ebp
    movl 4(%esp), %eax
    addl 8(%esp), %eax
    ret $8

    .p2align 4
guard_test_std:
    std
    movl $1, %eax
    ret

    .p2align 4
guard_test_fld1:
    fld1
    movl $1, %eax
    ret

    .p2align 4
guard_test_clobber_ebp:
    movl $0xBAD000BE, %ebp
    movl $1, %eax
    ret

    # ESP as the callee finds it: the call pushed its return address.
    .p2align 4
guard_test_esp_at_entry:
    movl %esp, %eax
    ret

    .p2align 4
guard_test_pop_512:
    movl $1, %eax
    ret $512

    .p2align 4
guard_test_leave_word:
    popl %ecx
    pushl $0
    pushl %ecx
    movl $1, %eax
    ret

    # (function, words, count, effects, registersAfter)
    .p2align 4
guard_test_probe:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl $12, %esp
    pushl 44(%esp)
    pushl 44(%esp)
    pushl 44(%esp)
    pushl 44(%esp)
    movl $0x1111EB00, %ebx
    movl $0x2222E500, %esi
    movl $0x3333ED00, %edi
    movl $0x4444EB90, %ebp
    call guard_test_probe_target
    addl $16, %esp
    movl 48(%esp), %eax
    movl %ebx, 0(%eax)
    movl %esi, 4(%eax)
    movl %edi, 8(%eax)
    movl %ebp, 12(%eax)
    addl $12, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)" TEST_TEXT_END);

namespace {

// Deducing the whole function type, calling convention included, lets one helper take both cdecl
// and stdcall callees.
template <class F>
const void* address(F* function) {
  return reinterpret_cast<const void*>(function);
}

// Rows are filled by position, so the order of the fields matters. The last three flags default to
// true, so a row spells them out only as far as the one its callee breaks.
struct GuardCase {
  const char* name;
  const void* function;
  std::vector<uint32_t> words;
  std::optional<uint32_t> result;  // none: the callee reads words it was not given
  // Bytes by which ESP ends above its balanced position: positive when the callee popped words,
  // negative when it left some behind.
  int32_t stackImbalance;
  bool sseControlIntact;
  bool x87ControlIntact;
  bool calleeSavedIntact = true;
  bool directionFlagClear = true;
  bool x87StackIntact = true;
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

// A popping callee removes what it declares, not what it was given: weighDigitsPopping shows 12
// with three words and also with one.
const GuardCase kCases[] = {
    {"cdecl_without_words", address(&seven), {}, 7u, 0, true, true},
    {"cdecl_reads_words_first_to_last", address(&weighDigits), {1, 2, 3}, 123u, 0, true, true},
    {"stdcall_one_word", address(&negate), {5}, static_cast<uint32_t>(-5), 4, true, true},
    {"stdcall_three_words", address(&weighDigitsPopping), {1, 2, 3}, 123u, 12, true, true},
    {"stdcall_given_fewer_words_than_it_pops", address(&weighDigitsPopping), {1}, std::nullopt, 12, true, true},
    {"pops_far_more_than_it_was_given", address(&popFarTooMuch), {}, 1u, 512, true, true},
    {"leaves_a_word_on_the_stack", address(&leaveOneWord), {}, 1u, -4, true, true},
    {"sse_rounding_changed", address(&roundDownward), {}, 1u, 0, false, true},
    {"sse_flush_to_zero_set", address(&flushToZero), {}, 1u, 0, false, true},
    {"sse_exception_flag_raised_only", address(&divideInexactly), {}, 1u, 0, true, true},
    {"x87_precision_changed", address(&singlePrecisionX87), {}, 1u, 0, true, false},
    {"callee_saved_registers_clobbered", address(&clobberRegisters), {}, 0x600Du, 0, true, true, false},
    {"ebp_alone_clobbered", address(&clobberEbpOnly), {}, 1u, 0, true, true, false},
    {"clobbers_and_pops", address(&clobberRegistersPoppingTwo), {40, 2}, 42u, 8, true, true, false},
    {"direction_flag_left_set", address(&setDirectionFlag), {}, 1u, 0, true, true, true, false},
    {"value_left_on_x87_stack", address(&pushOnX87Stack), {}, 1u, 0, true, true, true, true, false},
};

class GuardedCallTest : public testing::TestWithParam<GuardCase> {
 protected:
  void SetUp() override {
    // No sticky flags before the call, so any the callee raises show.
    _mm_setcsr(_mm_getcsr() & ~kExceptionFlags);
  }
};

TEST_P(GuardedCallTest, MeasuresTheCallAndRestoresTheHost) {
  const GuardCase& c = GetParam();
  const uint32_t mxcsr = _mm_getcsr();
  const uint16_t x87 = x87Control();

  CallEffects effects;
  const uint32_t result = guardedCall(c.function, c.words.data(), static_cast<int>(c.words.size()), effects);
  // Both control words are read before the first expectation, so nothing the assertions execute
  // can alter what is compared.
  const uint32_t mxcsrAfterGuard = _mm_getcsr();
  const uint16_t x87AfterGuard = x87Control();

  if (c.result) {
    EXPECT_EQ(result, *c.result);
  }
  EXPECT_EQ(effects.stackImbalance, c.stackImbalance);
  EXPECT_EQ(effects.stackBalanced(), c.stackImbalance == 0);
  EXPECT_EQ(effects.sseControlIntact(), c.sseControlIntact);
  EXPECT_EQ(effects.x87ControlIntact(), c.x87ControlIntact);
  EXPECT_EQ(effects.calleeSavedIntact(), c.calleeSavedIntact);
  EXPECT_EQ(effects.directionFlagClear(), c.directionFlagClear);
  EXPECT_EQ(effects.x87StackIntact(), c.x87StackIntact);
  EXPECT_EQ(effects.intact(), c.stackImbalance == 0 && c.sseControlIntact && c.x87ControlIntact &&
                                  c.calleeSavedIntact && c.directionFlagClear && c.x87StackIntact);
  EXPECT_EQ(effects.mxcsrBefore, mxcsr);
  EXPECT_EQ(effects.x87ControlBefore, x87);
  // The host carries on with its own state, sticky flags included.
  EXPECT_EQ(mxcsrAfterGuard, mxcsr);
  EXPECT_EQ(x87AfterGuard, x87);
  EXPECT_EQ(x87Tags(), 0xFFFF) << "the x87 stack is empty again";
  EXPECT_FALSE(directionFlag());
}

INSTANTIATE_TEST_SUITE_P(Callees, GuardedCallTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST(GuardedCall, ReportsWhatTheCalleeDidToTheControlWords) {
  // The flags are sticky, so one left from earlier work would satisfy the inexact check below
  // without the division having raised it.
  _mm_setcsr(_mm_getcsr() & ~kExceptionFlags);
  CallEffects effects;

  guardedCall(address(&roundDownward), nullptr, 0, effects);
  EXPECT_EQ(effects.mxcsrAfter & kRoundingBits, kRoundDown);
  // Nothing outside the rounding field may differ, which shows the guard recorded the callee's own
  // change and no other.
  EXPECT_EQ(effects.mxcsrAfter & ~kRoundingBits, effects.mxcsrBefore & ~kRoundingBits);

  guardedCall(address(&divideInexactly), nullptr, 0, effects);
  EXPECT_NE(effects.mxcsrAfter & kExceptionFlags, 0u);

  guardedCall(address(&singlePrecisionX87), nullptr, 0, effects);
  // The callee only clears the precision field, so the value after must equal the value before
  // with those bits removed.
  EXPECT_EQ(effects.x87ControlAfter, effects.x87ControlBefore & ~kX87Precision);
}

struct ProbeCase {
  const char* name;
  const void* function;
  std::vector<uint32_t> words;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class CalleeSavedRegistersTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(CalleeSavedRegistersTest, HoldTheHostsValuesAfterTheCall) {
  const ProbeCase& c = GetParam();
  CallEffects effects;
  std::array<uint32_t, 4> after{};
  probeRegisters(c.function, c.words.data(), static_cast<int>(c.words.size()), &effects, after.data());
  // The four markers, in the order EBX, ESI, EDI, EBP. The clobbering callees write values
  // starting with 0xBAD, so a register that was not restored can be told from one that was.
  EXPECT_EQ(after, (std::array<uint32_t, 4>{0x1111EB00, 0x2222E500, 0x3333ED00, 0x4444EB90}));
}

INSTANTIATE_TEST_SUITE_P(Callees, CalleeSavedRegistersTest,
                         testing::Values(ProbeCase{"well_behaved", address(&weighDigits), {1, 2, 3}},
                                         ProbeCase{"clobbering", address(&clobberRegisters), {}},
                                         ProbeCase{"clobbering_and_popping", address(&clobberRegistersPoppingTwo),
                                                   {1, 2}}),
                         [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// A library that calls the host, which makes a guarded call of its own,
// before the library returns with its arguments popped.
CallEffects innerEffects;
// The inner call's outcome travels through these globals because the outer callee can return only
// one word to the test.
uint32_t innerResult;
int32_t STDCALL callsTheHostThenPops(int32_t a) {
  const uint32_t words[] = {4, 5, 6};
  innerResult = guardedCall(address(&weighDigitsPopping), words, 3, innerEffects);
  return a + 1;
}

// The outer callee pops one word and the inner one three, so the imbalances must be 4 and 12. If
// the inner call overwrote the outer call's saved state, the outer result or its 4 would be wrong.
TEST(GuardedCall, NestedCallsEachMeasureTheirOwnCallee) {
  const uint32_t words[] = {41};
  CallEffects outer;
  EXPECT_EQ(guardedCall(address(&callsTheHostThenPops), words, 1, outer), 42u);
  EXPECT_EQ(outer.stackImbalance, 4);
  EXPECT_EQ(innerResult, 456u);
  EXPECT_EQ(innerEffects.stackImbalance, 12);
}

// Slow enough that the threads' calls overlap.
int32_t STDCALL spinThenNegate(int32_t a) {
  volatile int32_t spin = 0;
  for (int i = 0; i < 2000; ++i) spin = spin + 1;
  return -a;
}

TEST(GuardedCall, ThreadsDoNotShareAFrame) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 500; ++i) {
        // Every thread and iteration has its own number, since i stays below 500: thread 3 at step
        // 7 sends 3007 and must get -3007. An answer that belonged to another thread's call would
        // therefore count as wrong.
        const uint32_t words[] = {static_cast<uint32_t>(t * 1000 + i)};
        CallEffects effects;
        const uint32_t result = guardedCall(address(&spinThenNegate), words, 1, effects);
        if (result != static_cast<uint32_t>(-(t * 1000 + i)) || effects.stackImbalance != 4) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(GuardedCall, ReportsWhichCalleeSavedRegistersChanged) {
  CallEffects effects;
  guardedCall(address(&clobberEbpOnly), nullptr, 0, effects);
  // Index 3 is EBP, the one register this callee changes; the three before it must come back as
  // they were.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(effects.savedAfter[i], effects.savedBefore[i]) << kCalleeSavedNames[i];
  EXPECT_EQ(effects.savedAfter[3], 0xBAD000BEu);

  guardedCall(address(&pushOnX87Stack), nullptr, 0, effects);
  EXPECT_EQ(effects.x87TagsBefore, 0xFFFF);
  EXPECT_NE(effects.x87TagsAfter, 0xFFFF);
  // Loading a value moves the x87 top of stack down by one, modulo 8. Adding 7 does the same
  // without going negative: a top of 0 becomes 7.
  EXPECT_EQ(effects.x87TopAfter, (effects.x87TopBefore + 7) % 8);
}

// A Windows caller keeps the stack 4-byte aligned only; the guard can call as one.
TEST(GuardedCall, CallsAtTheStackOffsetAsked) {
  for (int offset : {0, 4, 8, 12}) {
    // The words take 0, 4 or 12 bytes, so the stack must be adjusted differently for each count to
    // reach the same offset.
    for (int count : {0, 1, 3}) {
      const uint32_t words[3] = {1, 2, 3};
      CallEffects effects;
      // At entry the return address sits 4 bytes below the ESP of the call.
      const uint32_t esp = guardedCall(address(&espAtEntry), words, count, effects, offset);
      // Adding 4 steps over the return address to the ESP of the call: for offset 8, an entry ESP
      // ending in hex 4 gives 8.
      EXPECT_EQ((esp + 4) % 16, static_cast<uint32_t>(offset)) << "offset " << offset << ", words " << count;
      EXPECT_TRUE(effects.intact());
    }
  }
}

// The state is checked before, during and after a call, so one that is never set and one that is
// never cleared both fail. The callee sits in a local struct because C++ allows no function
// definition directly inside another.
TEST(GuardedCall, KnowsWhenItIsInsideACall) {
  struct Callee {
    static uint32_t PLUGCALL inside() { return insideGuardedCall() ? 1 : 0; }
  };
  CallEffects effects;
  EXPECT_FALSE(insideGuardedCall());
  EXPECT_EQ(guardedCall(address(&Callee::inside), nullptr, 0, effects), 1u);
  EXPECT_FALSE(insideGuardedCall());
}

TEST(GuardedCall, TakesTheMostWordsAllowed) {
  std::array<uint32_t, kGuardedCallMaxWords> words{};
  for (int i = 0; i < kGuardedCallMaxWords; ++i) words[i] = static_cast<uint32_t>(i + 1);
  // The callee sees the words in order, the first at the lowest address.
  static const uint32_t* seen;
  struct Callee {
    static uint32_t PLUGCALL lastOfEight(uint32_t first, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                         uint32_t, uint32_t last) {
      // The address of the first parameter is its stack slot, which is where ESP pointed when the
      // call was made. Only the number is used after the return, as the slot itself is gone by
      // then.
      seen = &first;
      return first * 10 + last;
    }
  };
  CallEffects effects;
  // The words run from 1 up to the limit, so 1 * 10 + 8 = 18 holds only while kGuardedCallMaxWords
  // is 8. Raising the limit means changing lastOfEight and this value as well.
  EXPECT_EQ(guardedCall(address(&Callee::lastOfEight), words.data(), kGuardedCallMaxWords, effects), 18u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(seen) % 16, 0u) << "the call is made on a 16-byte boundary";
  EXPECT_TRUE(effects.intact());
}

}  // namespace
