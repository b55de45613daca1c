// Scenarios through the real module libraries, driven by the reference host:
// what the modules' own tests check with the host double, here across the
// binary boundary (under Wine for the Windows build).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "host/hosting/instance.h"
#include "host/hosting/session.h"
#include "host/loading/symbols.h"
#include "tests/support/scoped_environment.h"
#include "tests/warpel/curve_rows.h"

namespace {

// A library loaded with a host around it.
class Loaded : public Session {
 public:
  explicit Loaded(const char* path) : Session(path), error(Session::error()) {}
  std::unique_ptr<Instance> open(int32_t blockSize) {
    InstanceSetup setup;
    setup.blockSize = blockSize;
    auto instance = createInstance(setup);
    if (instance) instance->open();
    return instance;
  }
  int pin(Instance& instance, const std::string& name) {
    for (size_t i = 0; i < instance.pins().size(); ++i) {
      const HostPin& p = instance.pins()[i];
      if (p.listIndex >= 0 && instance.listPins()[p.listIndex].name == name) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no pin " << name;
    return 0;
  }
  std::string error;
};

#if defined(WARPEL_LIBRARY)

int callsToHost(const Session& session) {
  int n = 0;
  for (const std::string& line : session.transcript.lines()) n += line.rfind("<-", 0) == 0;
  return n;
}

// Two hosts at once, as in a host with two patches: the calls a part makes
// reach the host that made it, whichever host came last.
TEST(TwoHosts, EachPartCallsTheHostThatMadeIt) {
  Loaded first{WARPEL_LIBRARY};
  Loaded second{WARPEL_LIBRARY};
  ASSERT_EQ(first.error, "");
  ASSERT_EQ(second.error, "");
  auto a = first.open(64);
  const int fromA = callsToHost(first);
  auto b = second.open(64);
  ASSERT_TRUE(a && b);
  EXPECT_GT(fromA, 0);
  EXPECT_EQ(callsToHost(second), fromA);
  EXPECT_EQ(first.host->faultCount(Fault::UnknownRecord), 0) << first.host->firstFaults(Fault::UnknownRecord);
  EXPECT_EQ(second.host->faultCount(Fault::UnknownRecord), 0) << second.host->firstFaults(Fault::UnknownRecord);
}

class WarpelThroughHost : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(warpel.error, "") << WARPEL_LIBRARY; }
  Loaded warpel{WARPEL_LIBRARY};
};

// The name of the library's function at `routine` (demangled; "" without
// symbols), by its offset from the library's base, which the exported
// makeModule gives away.
std::string routineName(const Session& session, const void* routine) {
  const SymbolTable symbols = readSymbols(session.library.path());
  for (const ExportEntry& entry : session.library.file().exports.entries) {
    if (entry.name != "makeModule") continue;
    const uintptr_t base = reinterpret_cast<uintptr_t>(session.library.symbol("makeModule")) - entry.address;
    return nearestSymbol(symbols, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(routine) - base));
  }
  return "";
}

// The rows with each kernel forced as Warpel takes it (WARPEL_KERNEL, read at
// open): the plain curve too, which on a machine with SSE2 a part never picks
// by itself.
struct ForcedKernel {
  const char* request;  // WARPEL_KERNEL
  const char* curve;    // the curve the routine's name shows
  bool (*runs)();       // whether this machine runs it
};
void PrintTo(const ForcedKernel& k, std::ostream* out) { *out << k.request; }
const ForcedKernel kForcedKernels[] = {
    {"plain", "plainCurve", [] { return true; }},
    {"sse2", "sse2Curve", [] { return __builtin_cpu_supports("sse2") != 0; }},
    {"avx2", "avx2Curve", [] { return __builtin_cpu_supports("avx2") != 0; }},
};

class WarpelRowsWithKernel : public WarpelThroughHost, public testing::WithParamInterface<ForcedKernel> {
 protected:
  void SetUp() override {
    if (!GetParam().runs()) GTEST_SKIP() << "this CPU or its operating system has no " << GetParam().request << ": its kernel is not run";
    WarpelThroughHost::SetUp();
  }
  ScopedEnvironment kernel{"WARPEL_KERNEL", GetParam().request};
};

TEST_P(WarpelRowsWithKernel, TransferCurveRowsCrossTheBoundaryBitForBit) {
  for (const CurveRow& row : kCurveRows) {
    SCOPED_TRACE(row.shows);
    auto instance = warpel.open(16);
    ASSERT_TRUE(instance);
    std::map<int, float> value{{warpel.pin(*instance, "Input"), row.input},
                               {warpel.pin(*instance, "Curve"), row.curve},
                               {warpel.pin(*instance, "Squeeze"), row.squeeze},
                               {warpel.pin(*instance, "Wake"), 0.25f}};
    instance->streamingSample = [&](int pin, int) { return value[pin]; };
    for (auto [pin, v] : value) instance->setStatus(pin, PinStatus::Streaming);
    // The routine the host calls is the forced kernel's, not the one the part would pick.
    const std::string routine = routineName(warpel, reinterpret_cast<const void*>(instance->audio()->process));
    ASSERT_NE(routine.find(GetParam().curve), std::string::npos) << "the part runs " << routine;
    instance->beginBlock();
    ASSERT_TRUE(instance->process(3, 5));
    const float out = instance->pins()[warpel.pin(*instance, "Output")].data()[3];
    if (row.expected == kAnyNaN) {
      EXPECT_TRUE(std::isnan(out)) << "got " << out;
    } else {
      EXPECT_EQ(std::bit_cast<uint32_t>(out), row.expected) << "got " << out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, WarpelRowsWithKernel, testing::ValuesIn(kForcedKernels),
                         [](const testing::TestParamInfo<ForcedKernel>& info) { return std::string(info.param.request); });

TEST_F(WarpelThroughHost, WakeAloneDecidesBetweenStreamingAndSleep) {
  struct Case {
    float wake;
    int status;         // reported for the output
    int sleepsOnCall;   // 0: never within 8 calls
  } cases[] = {{0.0f, 1, 4}, {-0.0f, 1, 4}, {kNaN, 1, 4}, {0.25f, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wake " << c.wake);
    auto instance = warpel.open(256);
    ASSERT_TRUE(instance);
    const int wake = warpel.pin(*instance, "Wake");
    const int input = warpel.pin(*instance, "Input");
    instance->setStatus(input, PinStatus::Streaming);  // Input streaming keeps nothing awake
    instance->setStatus(wake, PinStatus::Stopped, c.wake);
    ASSERT_FALSE(instance->statusReports().empty());
    EXPECT_EQ(instance->statusReports().back(), std::make_pair(warpel.pin(*instance, "Output"), c.status));
    int sleptOn = 0;
    for (int call = 1; call <= 8 && sleptOn == 0; ++call) {
      if (call % 4 == 1) instance->beginBlock();
      instance->process((call - 1) % 4 * 64, 64);
      if (instance->asleep()) sleptOn = call;
    }
    EXPECT_EQ(sleptOn, c.sleepsOnCall);
  }
}
#endif

#if defined(SONDREL_LIBRARY)
class SondrelThroughHost : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sondrel.error, "") << SONDREL_LIBRARY; }
  Loaded sondrel{SONDREL_LIBRARY};
};

TEST_F(SondrelThroughHost, ValueMessagesReachTheGuiPartAndThePublishedFloat) {
  auto instance = sondrel.open(256);
  ASSERT_TRUE(instance);
  ASSERT_NE(instance->gui(), nullptr);
  const int signal = sondrel.pin(*instance, "Signal In");
  float level = 0.5f;
  instance->streamingSample = [&](int, int) { return level; };
  instance->setStatus(signal, PinStatus::Streaming);
  instance->beginBlock();
  instance->process(0, 256);
  level = 123456.7f;
  instance->beginBlock();
  instance->process(0, 256);
  // Stopping sends the current value at once, without the threshold.
  instance->setStatus(signal, PinStatus::Stopped, -0.25f);
  const std::vector<std::string> texts{"d5.000000", "d5.000000", "d1234567.031250", "d-2.500000"};
  EXPECT_EQ(instance->textsDelivered(), texts);
  const std::vector<std::pair<int, float>> published{{1, 5.0f}, {1, 5.0f}, {1, 1234567.0f}, {1, -2.5f}};
  EXPECT_EQ(instance->published(), published);
  EXPECT_EQ(sondrel.host->faultCount(Fault::Text), 0) << sondrel.host->firstFaults(Fault::Text);
}

TEST_F(SondrelThroughHost, SleepsOneBlockAfterItsInputStops) {
  auto instance = sondrel.open(256);
  ASSERT_TRUE(instance);
  const int signal = sondrel.pin(*instance, "Signal In");
  instance->setStatus(signal, PinStatus::Streaming);
  instance->setStatus(signal, PinStatus::Stopped, 0.0f);
  int sleptOn = 0;
  for (int call = 1; call <= 8 && sleptOn == 0; ++call) {
    if (call % 3 == 1) instance->beginBlock();
    instance->process((call - 1) % 3 * 100, 100);
    if (instance->asleep()) sleptOn = call;
  }
  EXPECT_EQ(sleptOn, 3);  // 300 samples reach the block size of 256
  // A status change wakes it; streaming again it does not sleep.
  instance->setStatus(signal, PinStatus::Streaming);
  EXPECT_FALSE(instance->asleep());
  for (int b = 0; b < 4; ++b) {
    instance->beginBlock();
    instance->process(0, 256);
  }
  EXPECT_FALSE(instance->asleep());
}
#endif

}  // namespace
