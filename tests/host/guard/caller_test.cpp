// What the caller makes of the floating-point environment outside the calls
// it guards: the library's code that runs while it loads or unloads, or on a
// thread or in a handler of its own between two calls.
#include "host/calling/caller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "framework/abi/calling_convention.h"
#include "host/calling/fp_environment.h"
#include "tests/host/guard/fp_bits.h"

namespace {

int32_t PLUGCALL seven() { return 7; }

Caller* nestedCaller = nullptr;
// Changes the environment, calls back into a host that calls it again, and
// restores the environment before it returns.
int32_t PLUGCALL flushesToZeroAroundANestedCall() {
  const FpEnvironment saved = readFpEnvironment();
  setFpEnvironment({saved.mxcsr | kFlushToZero, saved.x87Control});
  nestedCaller->call("nested", reinterpret_cast<const void*>(&seven), {});
  setFpEnvironment(saved);
  return 1;
}

class CallerEnvironmentTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = readFpEnvironment();
    caller_.keepEnvironment(host_);
  }
  void TearDown() override { setFpEnvironment(host_); }

  Transcript transcript_;
  Caller caller_{transcript_};
  FpEnvironment host_;
};

struct OutsideCase {
  const char* name;
  uint32_t mxcsrSet;
  uint16_t x87Clear, x87Set;
  bool sse, x87;  // which register the change is noted for
};

void PrintTo(const OutsideCase& c, std::ostream* out) { *out << c.name; }

const OutsideCase kOutsideCases[] = {
    {"flush_to_zero", kFlushToZero, 0, 0, true, false},
    {"denormals_are_zero", kDenormalsAreZero, 0, 0, true, false},
    {"sse_rounding", kRoundDown, 0, 0, true, false},
    {"x87_precision", 0, kX87Precision, 0, false, true},
    {"x87_rounding", 0, 0, kX87RoundUp, false, true},
    {"both", kFlushToZero, kX87Precision, 0, true, true},
};

class OutsideChangeTest : public CallerEnvironmentTest, public testing::WithParamInterface<OutsideCase> {
 protected:
  FpEnvironment changed() const {
    const OutsideCase& c = GetParam();
    return {host_.mxcsr | c.mxcsrSet, static_cast<uint16_t>((host_.x87Control & ~c.x87Clear) | c.x87Set)};
  }
  void expectNoted(const std::string& when, const FpEnvironment& found) {
    const OutsideCase& c = GetParam();
    const ContractBreach& sse = caller_.sseControlOutside();
    const ContractBreach& x87 = caller_.x87ControlOutside();
    ASSERT_EQ(sse.count, c.sse ? 1 : 0);
    ASSERT_EQ(x87.count, c.x87 ? 1 : 0);
    for (const ContractBreach* b : {&sse, &x87}) {
      if (b->count == 0) continue;
      EXPECT_EQ(b->firstCall, when);
      EXPECT_EQ(b->firstEffects.mxcsrBefore, host_.mxcsr);
      EXPECT_EQ(b->firstEffects.mxcsrAfter, found.mxcsr);
      EXPECT_EQ(b->firstEffects.x87ControlBefore, host_.x87Control);
      EXPECT_EQ(b->firstEffects.x87ControlAfter, found.x87Control);
    }
    // The host goes on in its own environment.
    EXPECT_TRUE(readFpEnvironment().sameControls(host_));
  }
};

// A thread or signal handler of the library changed this thread's
// environment after the last call returned; the call itself keeps it.
TEST_P(OutsideChangeTest, BetweenCallsIsSeenBeforeTheNextCall) {
  const FpEnvironment found = changed();
  setFpEnvironment(found);
  EXPECT_EQ(caller_.call("process", reinterpret_cast<const void*>(&seven), {}), 7u);
  expectNoted("between calls, seen before process", found);
  EXPECT_EQ(caller_.sseControl().count, 0);
  EXPECT_EQ(caller_.x87Control().count, 0);
}

TEST_P(OutsideChangeTest, WhileLoadingIsNotedWithWhen) {
  const FpEnvironment found = changed();
  setFpEnvironment(found);
  caller_.watchEnvironment("while loading the library");
  expectNoted("while loading the library", found);
}

INSTANTIATE_TEST_SUITE_P(Changes, OutsideChangeTest, testing::ValuesIn(kOutsideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallerEnvironmentTest, StickyFlagsAloneAreNoChange) {
  setFpEnvironment({host_.mxcsr | kInexact, host_.x87Control});
  caller_.watchEnvironment("while loading the library");
  caller_.call("process", reinterpret_cast<const void*>(&seven), {});
  EXPECT_EQ(caller_.sseControlOutside().count, 0);
}

// Inside a call the library may change the environment, call the host and be
// called again, as long as it restores it before it returns.
TEST_F(CallerEnvironmentTest, NestedCallsInAChangedEnvironmentAreTheLibrarysOwn) {
  nestedCaller = &caller_;
  EXPECT_EQ(caller_.call("process", reinterpret_cast<const void*>(&flushesToZeroAroundANestedCall), {}), 1u);
  nestedCaller = nullptr;
  EXPECT_EQ(caller_.calls(), 2);
  EXPECT_EQ(caller_.sseControlOutside().count, 0);
  EXPECT_EQ(caller_.sseControl().count, 0);
}

// Another thread starts with an environment of its own (Windows gives each
// thread the system's default); only the host's thread is held to it.
TEST_F(CallerEnvironmentTest, AnotherThreadsEnvironmentIsItsOwn) {
  std::thread other([this] {
    setFpEnvironment({host_.mxcsr | kFlushToZero, host_.x87Control});
    caller_.watchEnvironment("while loading the library");
    caller_.call("process", reinterpret_cast<const void*>(&seven), {});
  });
  other.join();
  EXPECT_EQ(caller_.sseControlOutside().count, 0);
  EXPECT_EQ(caller_.sseControl().count, 0);
}

// The entry in flight, as a crash or time-limit report names it, when calls
// on two threads end in another order than they began.
std::atomic<int> stage{0};
std::string seenByFirst, seenBySecondAfterFirstReturned;

std::string named(const char* entry) { return entry != nullptr ? entry : "(none)"; }

void waitFor(int s) {
  while (stage.load() < s) std::this_thread::yield();
}

int32_t PLUGCALL firstCallee() {
  seenByFirst = named(entryInFlight());
  stage = 1;
  waitFor(2);
  return 0;
}

int32_t PLUGCALL secondCallee() {
  stage = 2;
  waitFor(3);
  seenBySecondAfterFirstReturned = named(entryInFlight());
  return 0;
}

TEST(EntryInFlight, EachThreadNamesItsOwnCallWhateverEndsFirst) {
  Transcript firstTranscript, secondTranscript;
  Caller first(firstTranscript), second(secondTranscript);
  stage = 0;
  std::thread a([&] {
    first.call("process of the first", reinterpret_cast<const void*>(&firstCallee), {});
    stage = 3;
  });
  waitFor(1);
  std::thread b([&] { second.call("process of the second", reinterpret_cast<const void*>(&secondCallee), {}); });
  a.join();
  b.join();
  EXPECT_EQ(seenByFirst, "process of the first");
  EXPECT_EQ(seenBySecondAfterFirstReturned, "process of the second");
  EXPECT_EQ(entryInFlight(), nullptr);
}

Caller* outerCaller = nullptr;
std::string seenInNested, seenAfterNested;
int32_t PLUGCALL namesNested() {
  seenInNested = named(entryInFlight());
  return 0;
}
int32_t PLUGCALL callsNested() {
  outerCaller->call("nested", reinterpret_cast<const void*>(&namesNested), {});
  seenAfterNested = named(entryInFlight());
  return 0;
}

TEST(EntryInFlight, ANestedCallIsNamedUntilItReturns) {
  Transcript transcript;
  Caller caller(transcript);
  outerCaller = &caller;
  caller.call("outer", reinterpret_cast<const void*>(&callsNested), {});
  EXPECT_EQ(seenInNested, "nested");
  EXPECT_EQ(seenAfterNested, "outer");
  EXPECT_EQ(entryInFlight(), nullptr);
}

// The time limit's watcher calls nothing itself: it names a call in flight on
// another thread. A crash names its own thread's call only: a thread of the
// library's own that crashes was called by no one.
int32_t PLUGCALL waitsToBeSeen() {
  stage = 1;
  waitFor(2);
  return 0;
}

TEST(EntryInFlight, AThreadCallingNothingSeesAnotherThreadsCallAsAnyOnly) {
  Transcript transcript;
  Caller caller(transcript);
  stage = 0;
  std::thread calling([&] { caller.call("process", reinterpret_cast<const void*>(&waitsToBeSeen), {}); });
  waitFor(1);
  const std::string seen = named(anyEntryInFlight());
  const std::string own = named(entryInFlight());
  stage = 2;
  calling.join();
  EXPECT_EQ(seen, "process");
  EXPECT_EQ(own, "(none)");
  EXPECT_EQ(anyEntryInFlight(), nullptr);
}

}  // namespace
