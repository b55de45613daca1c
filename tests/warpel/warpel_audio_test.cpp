// The audio part: its pins, open, the choice of routine on status changes
// and the countdown to sleep, as the host sees them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "framework/module_pin.h"
#include "tests/framework/sleep_rows.h"
#include "tests/warpel/warpel_fixture.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// A record the caller filled with a pattern of its own.
PinProperties scribbled() {
  PinProperties p;
  std::memset(&p, 0xA5, sizeof p);
  return p;
}
std::vector<uint8_t> bytesOf(const PinProperties& p) {
  const auto* b = reinterpret_cast<const uint8_t*>(&p);
  return std::vector<uint8_t>(b, b + sizeof p);
}

using PinListTest = WarpelTest;

TEST_F(PinListTest, FivePinsEachWithItsOwnVariable) {
  AudioPlugRecord* r = make();
  WarpelAudio& w = part(r);
  struct Row {
    float** variable;
    PinDirection direction;
    const char* name;
    const char* defaultValue;  // null: left as the caller passed it
  };
  const Row rows[] = {
      {&w.input, PinDirection::In, "Input", "0"},     {&w.curve, PinDirection::In, "Curve", "5"},
      {&w.squeeze, PinDirection::In, "Squeeze", "0"}, {&w.wake, PinDirection::In, "Wake", "0"},
      {&w.output, PinDirection::Out, "Output", nullptr},
  };
  for (int32_t i = 0; i < 5; ++i) {
    const Row& row = rows[i];
    PinProperties p = scribbled();
    const PinProperties before = p;
    ASSERT_EQ(dispatch(r, AudioOp::GetPinProperties, i, 0, &p), 1) << "pin " << i;
    EXPECT_EQ(p.variable, row.variable) << "pin " << i;
    EXPECT_EQ(p.direction, row.direction) << "pin " << i;
    EXPECT_EQ(p.datatype, PinDatatype::Audio) << "pin " << i;
    EXPECT_STREQ(p.name, row.name) << "pin " << i;
    if (row.defaultValue != nullptr) {
      EXPECT_STREQ(p.defaultValue, row.defaultValue) << "pin " << i;
    } else {
      EXPECT_EQ(p.defaultValue, before.defaultValue) << "pin " << i;
    }
    // Nothing else is written: no flags, so every pin takes its place in the table.
    EXPECT_EQ(p.reserved20, before.reserved20) << "pin " << i;
    EXPECT_EQ(p.flags, before.flags) << "pin " << i;
    EXPECT_EQ(p.reserved28, before.reserved28) << "pin " << i;
  }
}

TEST_F(PinListTest, NoPinOutsideTheList) {
  AudioPlugRecord* r = make();
  for (int32_t index : {5, 6, -1, kMin, kMax}) {
    PinProperties p = scribbled();
    EXPECT_EQ(dispatch(r, AudioOp::GetPinProperties, index, 0, &p), 0) << "index " << index;
    EXPECT_EQ(bytesOf(p), bytesOf(scribbled())) << "index " << index;
  }
}

TEST_F(PinListTest, OpenBindsTheFivePinsInOrder) {
  AudioPlugRecord* r = opened();
  WarpelAudio& w = part(r);
  float** variables[] = {&w.input, &w.curve, &w.squeeze, &w.wake, &w.output};
  ASSERT_EQ(w.pinCount(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    ModulePin* p = w.boundPin(i);
    ASSERT_NE(p, nullptr) << "pin " << i;
    EXPECT_EQ(p->index, i);
    EXPECT_EQ(p->datatype, PinDatatype::Audio);
    EXPECT_EQ(p->variable, variables[i]) << "pin " << i;
  }
}

using OpenTest = WarpelTest;

TEST_F(OpenTest, InstallsTheCurveThenHandsTheHostItsScratchArea) {
  host.pinCount = 5;
  AudioPlugRecord* r = make();
  ASSERT_EQ(r->magic, 0x00008185u);
  ASSERT_EQ(r->process, &AudioModule::processNothing);
  ProcessRoutine processWhenScratched = nullptr;
  host.onCall = [&](const HostCall& call) {
    if (call.opcode == static_cast<int32_t>(HostOp::ScratchArea)) processWhenScratched = r->process;
  };
  EXPECT_EQ(dispatch(r, AudioOp::Open), 0);
  // The pins carry variables, so the host is not asked for buffers; no
  // output status is reported before the first status change.
  EXPECT_EQ(host.take(), (HostCalls{hostCall(r, HostOp::GetPinCount), hostCall(r, HostOp::ProcessFunctionChanged),
                                    scratchCall(r)}));
  EXPECT_EQ(r->process, streamingRoutine());
  EXPECT_EQ(processWhenScratched, streamingRoutine());
}

TEST_F(OpenTest, WithoutACallbackTheCurveRunsAndNothingIsAsked) {
  AudioPlugRecord* r = make(nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(dispatch(r, AudioOp::Open), 0);
  EXPECT_EQ(part(r).pinCount(), 0);
  EXPECT_EQ(r->process, streamingRoutine());
  connect(r);
  buffers[kCurve][0] = -0.5f;
  buffers[kSqueeze][0] = -0.5f;
  buffers[kInput][0] = 0.25f;
  process(r, 0, 1);
  EXPECT_EQ(bitsOf(buffers[kOutput][0]), 0x3EE00000u);
  EXPECT_TRUE(host.take().empty());
}

TEST_F(OpenTest, TheEarlierFrameworksDispatcher) {
  AudioPlugRecord* r = opened();
  EXPECT_EQ(dispatch(r, 13), 0) << "no process-function info in this library";
  EXPECT_EQ(dispatch(r, AudioOp::Notify, 5), 0);
  EXPECT_TRUE(host.take().empty());
  EXPECT_EQ(r->process, streamingRoutine());
}

// Status changes. The Wake sample the part reads is element 10 of its buffer:
// the host's clock is 1000, Wake's block started at 990.
constexpr int32_t kClock = 1000;
constexpr int32_t kWakeBlockStart = 990;

class StatusChangeTest : public WarpelTest {
 protected:
  AudioPlugRecord* openedAt(float wakeSample) {
    AudioPlugRecord* r = opened();
    host.sampleClock = kClock;
    host.blockStartClock[kWake] = kWakeBlockStart;
    buffers[kWake].assign(kBufferLength, 0.75f);  // any other element would say "stream"
    buffers[kWake][kClock - kWakeBlockStart] = wakeSample;
    return r;
  }
  HostCalls wakeRead(AudioPlugRecord* r) {
    return {hostCall(r, HostOp::GetBlockStartClock, kWake), hostCall(r, HostOp::GetSampleClock)};
  }
  static HostCall report(AudioPlugRecord* r, PinStatus status) {
    return hostCall(r, HostOp::SetOutputStatus, kOutput, static_cast<int32_t>(status), kClock);
  }
  static HostCalls join(HostCalls a, const HostCalls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(StatusChangeTest, WakeAloneChoosesTheRoutine) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* name;
    int32_t pin, status;
    float wakeSample;
    bool readsWake;
    PinStatus reported;
  };
  const Row rows[] = {
      {"Input streams, Wake static at 0", kInput, 2, 0.0f, true, PinStatus::OneOff},
      {"Wake static at 0.25", kCurve, 0, 0.25f, true, PinStatus::Streaming},
      {"Wake static at -0.25", kSqueeze, 1, -0.25f, true, PinStatus::Streaming},
      {"Wake static at the smallest subnormal", kInput, 0, std::numeric_limits<float>::denorm_min(), true,
       PinStatus::Streaming},
      {"Wake static at -0.0", kInput, 2, -0.0f, true, PinStatus::OneOff},
      {"Wake static at NaN", kInput, 2, kNaN, true, PinStatus::OneOff},
      {"Wake streams, its sample 0 is not read", kWake, 2, 0.0f, false, PinStatus::Streaming},
      {"Wake streams with NaN, not read", kWake, 2, kNaN, false, PinStatus::Streaming},
      {"Wake status above Streaming", kWake, 3, 0.0f, false, PinStatus::Streaming},
      {"Wake's own OneOff change to 0.25", kWake, 1, 0.25f, true, PinStatus::Streaming},
      {"Wake's own OneOff change to 0", kWake, 1, 0.0f, true, PinStatus::OneOff},
      {"Wake stopped at 0", kWake, 0, 0.0f, true, PinStatus::OneOff},
      {"Wake with a negative status, at 0", kWake, -1, 0.0f, true, PinStatus::OneOff},
      {"the Output pin's own change", kOutput, 2, 0.0f, true, PinStatus::OneOff},
  };
  for (const Row& row : rows) {
    AudioPlugRecord* r = openedAt(row.wakeSample);
    sendStatus(r, row.pin, row.status);
    const bool oneOff = row.reported == PinStatus::OneOff;
    // The curve is installed at open: only the static routine is news to the host.
    HostCalls expected = join(row.readsWake ? wakeRead(r) : HostCalls{},
                              {hostCall(r, HostOp::GetSampleClock), report(r, row.reported)});
    if (oneOff) expected.push_back(hostCall(r, HostOp::ProcessFunctionChanged));
    EXPECT_EQ(host.take(), expected) << row.name;
    EXPECT_EQ(r->process, oneOff ? staticRoutine() : streamingRoutine()) << row.name;
    if (oneOff) {
      EXPECT_EQ(part(r).stream.countdown.left(), 1024) << row.name;
    }
    // A block and more: only the static routine asks for sleep.
    process(r, 0, 2048);
    process(r, 2048, 2048);
    EXPECT_EQ(host.take(), oneOff ? HostCalls(2, hostCall(r, HostOp::Sleep)) : HostCalls{}) << row.name;
  }
}

TEST_F(StatusChangeTest, EveryChangeReportsAgainAndChoosesAgain) {
  AudioPlugRecord* r = openedAt(0.0f);
  const int32_t blockSize = 512;
  dispatch(r, AudioOp::SetBlockSize, 0, blockSize);

  // Wake at 0: static, counting from the block size, set before the host
  // hears of the routine (it may run it at once).
  part(r).stream.countdown.restart(-12345);
  int32_t countdownWhenNotified = 0;
  host.onCall = [&](const HostCall& call) {
    if (call.opcode == static_cast<int32_t>(HostOp::ProcessFunctionChanged)) countdownWhenNotified = part(r).stream.countdown.left();
  };
  sendStatus(r, kInput, 2);
  host.onCall = nullptr;
  EXPECT_EQ(countdownWhenNotified, blockSize);
  EXPECT_EQ(host.take(), join(wakeRead(r), {hostCall(r, HostOp::GetSampleClock), report(r, PinStatus::OneOff),
                                            hostCall(r, HostOp::ProcessFunctionChanged)}));
  process(r, 0, 300);
  EXPECT_EQ(part(r).stream.countdown.left(), 212);

  // A change of Curve with Wake unchanged: reported again, the count restarts,
  // the routine is the same and the host hears nothing of it.
  host.take();
  sendStatus(r, kCurve, 0);
  EXPECT_EQ(host.take(), join(wakeRead(r), {hostCall(r, HostOp::GetSampleClock), report(r, PinStatus::OneOff)}));
  EXPECT_EQ(part(r).stream.countdown.left(), blockSize);
  EXPECT_EQ(r->process, staticRoutine());

  // Wake becomes non-zero: streaming again, with notice.
  buffers[kWake][kClock - kWakeBlockStart] = 0.25f;
  sendStatus(r, kSqueeze, 2);
  EXPECT_EQ(host.take(), join(wakeRead(r), {hostCall(r, HostOp::GetSampleClock), report(r, PinStatus::Streaming),
                                            hostCall(r, HostOp::ProcessFunctionChanged)}));
  EXPECT_EQ(r->process, streamingRoutine());

  // And streaming is reported again though it has not changed.
  sendStatus(r, kInput, 0);
  EXPECT_EQ(host.take(), join(wakeRead(r), {hostCall(r, HostOp::GetSampleClock), report(r, PinStatus::Streaming)}));
}

TEST_F(StatusChangeTest, FewerThanFivePins) {
  // A missing Wake counts as static at zero; a missing Output is not reported.
  struct Row {
    const char* name;
    int32_t pinCount, changedPin, status;
    float wakeSample;
    bool readsWake, streams;
  };
  const Row rows[] = {
      {"no Output, Wake at 0.25", 4, kInput, 2, 0.25f, true, true},
      {"no Output, Wake at 0", 4, kInput, 2, 0.0f, true, false},
      {"no Output, Wake streams", 4, kWake, 2, 0.0f, false, true},
      {"no Wake", 3, kInput, 2, 0.25f, false, false},
      {"one pin only", 1, kInput, 2, 0.25f, false, false},
  };
  for (const Row& row : rows) {
    host.pinCount = row.pinCount;
    AudioPlugRecord* r = make();
    dispatch(r, AudioOp::Open);
    connect(r);
    host.sampleClock = kClock;
    host.blockStartClock[kWake] = kWakeBlockStart;
    buffers[kWake][kClock - kWakeBlockStart] = row.wakeSample;
    host.take();
    ASSERT_EQ(part(r).pinCount(), row.pinCount) << row.name;
    sendStatus(r, row.changedPin, row.status);
    HostCalls expected = join(row.readsWake ? wakeRead(r) : HostCalls{}, {hostCall(r, HostOp::GetSampleClock)});
    if (!row.streams) expected.push_back(hostCall(r, HostOp::ProcessFunctionChanged));
    EXPECT_EQ(host.take(), expected) << row.name;
    EXPECT_EQ(r->process, row.streams ? streamingRoutine() : staticRoutine()) << row.name;
  }
}

// The static routine's countdown: what the host sees of each call.
class SleepTest : public StatusChangeTest {
 protected:
  void expectSleeps(const SleepRow& row) {
    AudioPlugRecord* r = counting(row.blockSize);
    EXPECT_EQ(sleepsFor(r, row.counts), row.asks) << row.name;
    EXPECT_EQ(part(r).stream.countdown.left(), row.left) << row.name;
  }
  // A part whose Wake is static at zero, under the given block size.
  AudioPlugRecord* counting(int32_t blockSize) {
    AudioPlugRecord* r = openedAt(0.0f);
    dispatch(r, AudioOp::SetBlockSize, 0, blockSize);
    sendStatus(r, kInput, 2);
    host.take();
    return r;
  }
  // Calls the process entry once per count and answers, per call, whether
  // it asked for sleep; asking is the only host call shaping makes.
  std::vector<bool> sleepsFor(AudioPlugRecord* r, const std::vector<int32_t>& counts) {
    std::vector<bool> asked;
    for (int32_t count : counts) {
      process(r, 0, count);
      const HostCalls calls = host.take();
      EXPECT_TRUE(calls.empty() || calls == HostCalls{hostCall(r, HostOp::Sleep)}) << "count " << count;
      asked.push_back(!calls.empty());
    }
    return asked;
  }
};

TEST_F(SleepTest, SleepIsAskedOnceABlockHasPassedAndOnEveryCallAfter) {
  // Every row whose ranges fit the buffers: negative counts shape nothing,
  // so the rows at the 32-bit limits run through the real entry too.
  for (const SleepRow& row : sleepRows()) {
    if (std::ranges::any_of(row.counts, [](int32_t count) { return count > kBufferLength; })) continue;
    expectSleeps(row);
  }
}

TEST_F(SleepTest, WhileSleepIsAskedEveryCallStillShapes) {
  AudioPlugRecord* r = counting(4);
  buffers[kCurve].assign(kBufferLength, -0.5f);
  buffers[kSqueeze].assign(kBufferLength, -0.5f);
  buffers[kInput].assign(kBufferLength, 0.25f);
  EXPECT_EQ(sleepsFor(r, {4}), std::vector<bool>{true});
  fillOutput(kGuard);
  process(r, 8, 2);
  EXPECT_EQ(host.take(), HostCalls{hostCall(r, HostOp::Sleep)});
  EXPECT_EQ(bitsOf(buffers[kOutput][8]), 0x3EE00000u);
  EXPECT_EQ(bitsOf(buffers[kOutput][9]), 0x3EE00000u);
  EXPECT_EQ(buffers[kOutput][10], kGuard);
}

TEST_F(SleepTest, ASecondOneOffChangeRestartsTheCountQuietly) {
  AudioPlugRecord* r = counting(1024);
  EXPECT_EQ(sleepsFor(r, {768}), std::vector<bool>{false});
  sendStatus(r, kCurve, 1);
  EXPECT_EQ(host.take(), join(wakeRead(r), {hostCall(r, HostOp::GetSampleClock), report(r, PinStatus::OneOff)}))
      << "no notice of a new routine";
  EXPECT_EQ(sleepsFor(r, {768, 256, 1}), (std::vector<bool>{false, true, true}));
  // After sleep was asked, a OneOff change counts a whole block again.
  sendStatus(r, kSqueeze, 1);
  host.take();
  EXPECT_EQ(sleepsFor(r, {1023, 1}), (std::vector<bool>{false, true}));
}

}  // namespace
