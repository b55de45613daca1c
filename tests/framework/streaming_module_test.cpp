// A part that streams while its inputs stream: which statuses and samples
// keep it streaming, what the host hears on each change, and when the static
// routine asks for sleep.
#include "framework/streaming_module.h"

#include <cmath>
#include <limits>
#include <string>

#include "framework/module_pin.h"
#include "tests/framework/part_fixture.h"
#include "tests/framework/sleep_rows.h"

namespace {

constexpr int32_t kClock = 5000;
constexpr int32_t kBlockStart = 4990;  // the current sample is element 10
constexpr int32_t kMarker = 77;         // the pin the hook asks the host about

// Two inputs that decide and two outputs that are told, under one rule.
template <StreamsWhile While, ClockRead Clock>
class Follower : public StreamingModule<Follower<While, Clock>> {
 public:
  enum Pin : int32_t { kA, kB, kOut1, kOut2, kPinCount };
  static constexpr StreamRule kStreamRule{
      .inputs = {kA, kB}, .streamsWhile = While, .outputs = {kOut1, kOut2}, .clock = Clock};
  static constexpr StreamRoutines kRoutines = streamRoutinesOf<Follower, &Follower::process>();

  using StreamingModule<Follower>::StreamingModule;

  static std::span<const PinRow<Follower>> pinRows() noexcept {
    static constexpr PinRow<Follower> kRows[] = {
        {kA, "A", PinDirection::In, PinDatatype::Audio, pinVariable<&Follower::a>},
        {kB, "B", PinDirection::In, PinDatatype::Audio, pinVariable<&Follower::b>},
        {kOut1, "Out 1", PinDirection::Out, PinDatatype::Audio, pinVariable<&Follower::out1>},
        {kOut2, "Out 2", PinDirection::Out, PinDatatype::Audio, pinVariable<&Follower::out2>},
    };
    static_assert(pinRowsFollow(kRows, kPinCount));
    return kRows;
  }

  void open() override { this->startStreaming(kRoutines); }
  void beforeStreamChoice(ModulePin* changed) noexcept {
    this->callHost(HostOp::GetPinBuffer, kMarker, static_cast<int32_t>(changed->status));
  }
  void process(int32_t, int32_t sampleCount) noexcept { processed += sampleCount; }

  float* a = nullptr;
  float* b = nullptr;
  float* out1 = nullptr;
  float* out2 = nullptr;
  StreamState stream;
  int64_t processed = 0;
};

using AtLeast = Follower<StreamsWhile::AtLeastStreaming, ClockRead::ForAReport>;
using Sounding = Follower<StreamsWhile::AtLeastStreamingOrSounding, ClockRead::OnEveryChange>;
using Exactly = Follower<StreamsWhile::ExactlyStreaming, ClockRead::ForAReport>;
using SoundingReporting = Follower<StreamsWhile::AtLeastStreamingOrSounding, ClockRead::ForAReport>;
// The followers' pins, for the tests.
enum FollowerPin : int32_t { kA, kB, kOut1, kOut2, kPinCount };

class StreamingModuleTest : public PartTest {
 protected:
  // A part opened against a host counting pinCount pins, its inputs reading
  // this fixture's samples, with the host's calls forgotten.
  template <class Module>
  AudioPlugRecord* opened(int32_t pinCount = kPinCount) {
    host.pinCount = pinCount;
    host.sampleClock = kClock;
    host.blockStartClock[kA] = kBlockStart;
    host.blockStartClock[kB] = kBlockStart;
    AudioPlugRecord* r = makeOwn<Module>();
    dispatch(r, AudioOp::Open);
    partOf<Module>(r).a = a;
    partOf<Module>(r).b = b;
    host.take();
    return r;
  }
  HostCalls readOf(AudioPlugRecord* r, int32_t pin) {
    return {hostCall(r, HostOp::GetBlockStartClock, pin), hostCall(r, HostOp::GetSampleClock)};
  }
  static HostCalls reports(AudioPlugRecord* r, PinStatus status, int32_t outputs = 2) {
    HostCalls calls{hostCall(r, HostOp::GetSampleClock)};
    for (int32_t pin = kOut1; pin < kOut1 + outputs; ++pin)
      calls.push_back(hostCall(r, HostOp::SetOutputStatus, pin, static_cast<int32_t>(status), kClock));
    return calls;
  }
  static HostCall marker(AudioPlugRecord* r, int32_t status) {
    return hostCall(r, HostOp::GetPinBuffer, kMarker, status);
  }
  static HostCalls join(HostCalls x, const HostCalls& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
  }

  float a[16] = {};
  float b[16] = {};
};

struct RuleRow {
  const char* name;
  int32_t status;  // of A's event; B stays stopped
  float aSample, bSample;
  int32_t reads;   // inputs whose sample is read: none, A, or A and B
  bool streams;
};

class RuleTest : public StreamingModuleTest {
 public:
  template <class Module>
  void run(const std::vector<RuleRow>& rows) {
    for (const RuleRow& row : rows) {
      SCOPED_TRACE(row.name);
      AudioPlugRecord* r = opened<Module>();
      a[10] = row.aSample;
      b[10] = row.bSample;
      sendStatus(r, kA, row.status);
      HostCalls expected{marker(r, row.status)};
      if (row.reads >= 1) expected = join(expected, readOf(r, kA));
      if (row.reads >= 2) expected = join(expected, readOf(r, kB));
      expected = join(expected, reports(r, row.streams ? PinStatus::Streaming : PinStatus::OneOff));
      if (!row.streams) expected.push_back(hostCall(r, HostOp::ProcessFunctionChanged));
      EXPECT_EQ(host.take(), expected);
      EXPECT_EQ(r->process, (row.streams ? Module::kRoutines.streaming : Module::kRoutines.stationary).routine);
    }
  }
};

TEST_F(RuleTest, StatusAtLeastStreaming) {
  run<AtLeast>({
      {"Streaming", 2, 0.0f, 0.0f, 0, true},
      {"above Streaming", 3, 0.0f, 0.0f, 0, true},
      {"OneOff, whatever its sample", 1, 0.5f, 0.5f, 0, false},
      {"Stopped", 0, 0.5f, 0.0f, 0, false},
      {"a negative status", -1, 0.0f, 0.0f, 0, false},
  });
}

TEST_F(RuleTest, StatusExactlyStreaming) {
  run<Exactly>({
      {"Streaming", 2, 0.0f, 0.0f, 0, true},
      {"3 is static", 3, 0.0f, 0.0f, 0, false},
      {"OneOff", 1, 0.5f, 0.0f, 0, false},
      {"Stopped", 0, 0.0f, 0.0f, 0, false},
      {"a negative status", -1, 0.0f, 0.0f, 0, false},
  });
}

TEST_F(RuleTest, StatusOrASoundingSample) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  run<Sounding>({
      {"Streaming: no sample read", 2, 0.0f, 0.0f, 0, true},
      {"above Streaming: no sample read", 3, nan, 0.0f, 0, true},
      {"OneOff at 0.25", 1, 0.25f, 0.0f, 1, true},
      {"Stopped at -0.25", 0, -0.25f, 0.0f, 1, true},
      {"Stopped at the smallest subnormal", 0, tiny, 0.0f, 1, true},
      {"a negative status at 0.5", -1, 0.5f, 0.0f, 1, true},
      {"silent A, B held at 0.5", 0, 0.0f, 0.5f, 2, true},
      {"both at 0", 0, 0.0f, 0.0f, 2, false},
      {"-0 is silent", 1, -0.0f, -0.0f, 2, false},
      {"NaN is silent", 0, nan, nan, 2, false},
  });
}

// Any deciding input keeps the part streaming; the last one to stop sends it static.
TEST_F(StreamingModuleTest, AnyInputKeepsItStreaming) {
  AudioPlugRecord* r = opened<AtLeast>();
  const auto& routines = AtLeast::kRoutines;
  sendStatus(r, kB, PinStatus::Streaming);
  sendStatus(r, kA, PinStatus::Stopped);
  EXPECT_EQ(r->process, routines.streaming.routine) << "B still streams";
  sendStatus(r, kB, PinStatus::OneOff);
  EXPECT_EQ(r->process, routines.stationary.routine);
  sendStatus(r, kA, PinStatus::Streaming);
  EXPECT_EQ(r->process, routines.streaming.routine);
}

// A pin the host did not count: an input is static at 0 and its sample is
// not read, an output is not told; the clock is read as the rule says.
TEST_F(StreamingModuleTest, PinsTheHostDidNotCount) {
  struct Row {
    const char* name;
    int32_t pinCount;
    bool everyChange;  // the rule reads the clock on every change
    int32_t outputs;   // outputs told
  };
  const Row rows[] = {
      {"one output, clock for a report", 3, false, 1},
      {"no output, clock for a report", 2, false, 0},
      {"one output, clock on every change", 3, true, 1},
      {"no output, clock on every change", 2, true, 0},
      {"no B, no output, clock on every change", 1, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AudioPlugRecord* r = row.everyChange ? opened<Sounding>(row.pinCount) : opened<SoundingReporting>(row.pinCount);
    b[10] = 0.5f;  // would stream if B were read
    sendStatus(r, kA, PinStatus::Stopped);
    const bool bCounted = row.pinCount > kB;
    HostCalls expected = join({marker(r, 0)}, readOf(r, kA));
    if (bCounted) expected = join(expected, readOf(r, kB));
    const PinStatus status = bCounted ? PinStatus::Streaming : PinStatus::OneOff;
    if (row.outputs > 0 || row.everyChange) expected = join(expected, reports(r, status, row.outputs));
    if (!bCounted) expected.push_back(hostCall(r, HostOp::ProcessFunctionChanged));
    EXPECT_EQ(host.take(), expected);
  }
}

// Every change reports and chooses again, and a static choice restarts the
// count at the block size before the host hears of the routine.
TEST_F(StreamingModuleTest, EachChangeReportsAndRestartsTheCount) {
  AudioPlugRecord* r = opened<AtLeast>();
  AtLeast& m = partOf<AtLeast>(r);
  dispatch(r, AudioOp::SetBlockSize, 0, 300);
  int32_t countWhenTold = 0;
  host.onCall = [&](const HostCall& call) {
    if (call.opcode == static_cast<int32_t>(HostOp::ProcessFunctionChanged)) countWhenTold = m.stream.countdown.left();
  };
  sendStatus(r, kA, PinStatus::Stopped);
  EXPECT_EQ(countWhenTold, 300);
  process(r, 0, 200);
  EXPECT_EQ(m.stream.countdown.left(), 100);
  host.take();

  sendStatus(r, kB, PinStatus::OneOff);
  EXPECT_EQ(host.take(), join({marker(r, 1)}, reports(r, PinStatus::OneOff))) << "the same routine: no notice";
  EXPECT_EQ(m.stream.countdown.left(), 300);
  sendStatus(r, kA, PinStatus::Streaming);
  sendStatus(r, kB, PinStatus::Streaming);
  EXPECT_EQ(host.take(), join(join({marker(r, 2)}, reports(r, PinStatus::Streaming)),
                              join(HostCalls{hostCall(r, HostOp::ProcessFunctionChanged), marker(r, 2)},
                                   reports(r, PinStatus::Streaming))));
}

// The static routine runs the member and asks for sleep on every call from
// the one that ends the block; the streaming routine never asks.
TEST_F(StreamingModuleTest, TheStaticRoutineSleepsAsTheCountdownRowsSay) {
  for (const SleepRow& row : sleepRows()) {
    SCOPED_TRACE(row.name);
    AudioPlugRecord* r = opened<AtLeast>();
    AtLeast& m = partOf<AtLeast>(r);
    dispatch(r, AudioOp::SetBlockSize, 0, row.blockSize);
    sendStatus(r, kA, PinStatus::Stopped);
    host.take();
    int64_t processed = 0;
    for (size_t i = 0; i < row.counts.size(); ++i) {
      process(r, 0, row.counts[i]);
      processed += row.counts[i];
      EXPECT_EQ(host.take(), row.asks[i] ? HostCalls{hostCall(r, HostOp::Sleep)} : HostCalls{}) << "call " << i + 1;
    }
    EXPECT_EQ(m.processed, processed) << "every call ran the member";
    EXPECT_EQ(m.stream.countdown.left(), row.left);
  }

  AudioPlugRecord* r = opened<AtLeast>();
  sendStatus(r, kA, PinStatus::Streaming);
  host.take();
  for (int i = 0; i < 4; ++i) process(r, 0, 1024);
  EXPECT_TRUE(host.take().empty());
  EXPECT_EQ(partOf<AtLeast>(r).processed, 4096);
}

}  // namespace
