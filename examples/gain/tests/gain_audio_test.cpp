// The example's audio part as a host sees it: its two pins, the samples it
// writes, the status it reports and when it sleeps.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "examples/gain/gain_audio.h"
#include "framework/module_pin.h"
#include "tests/support/part_driver.h"

namespace {

using enum GainAudio::Pin;
constexpr int32_t kLength = 256;
constexpr int32_t kBlock = 64;
constexpr int32_t kClock = 5000;
// Cannot be mistaken for a result: the halving test writes only values from -45 to -35.5, so a
// -777 left in the output marks an untouched sample.
constexpr float kGuard = -777.0f;

// Drives the part through its record as a host would, with buffers longer than a block so that
// stray writes show.
class GainTest : public PartDriver<GainAudio> {
 protected:
  // A part opened against a host counting pinCount pins, given this
  // fixture's buffers, with a block of kBlock and the host's calls forgotten.
  AudioPlugRecord* opened(int32_t pinCount = kPinCount) {
    host.pinCount = pinCount;
    host.sampleClock = kClock;
    AudioPlugRecord* r = make();
    dispatch(r, AudioOp::SetBlockSize, 0, kBlock);
    dispatch(r, AudioOp::Open);
    for (int32_t i = 0; i < kPinCount; ++i) {
      // Plays the host's role: ask where the pin's pointer lives, then store a buffer address
      // there. Both pins are served even when pinCount is 1, because getPinProperties looks at the
      // index alone.
      PinProperties p{};
      dispatch(r, AudioOp::GetPinProperties, i, 0, &p);
      *static_cast<float**>(p.variable) = buffers[i].data();
    }
    host.take();
    return r;
  }
  static HostCall report(AudioPlugRecord* r, PinStatus status) {
    return hostCall(r, HostOp::SetOutputStatus, kOutput, static_cast<int32_t>(status), kClock);
  }
  std::vector<float> buffers[kPinCount] = {std::vector<float>(kLength, 0.0f), std::vector<float>(kLength, kGuard)};
};

TEST_F(GainTest, TwoPinsEachWithItsVariable) {
  AudioPlugRecord* r = make();
  struct Row {
    float** variable;
    PinDirection direction;
    const char* name;
    const char* defaultValue;  // null: left as the caller passed it
  } const rows[] = {
      {&part(r).input, PinDirection::In, "Input", "0"},
      {&part(r).output, PinDirection::Out, "Output", nullptr},
  };
  for (int32_t i = 0; i < kPinCount; ++i) {
    // Zeroed, so a null defaultValue afterwards shows that the module left the field alone.
    PinProperties p{};
    ASSERT_EQ(dispatch(r, AudioOp::GetPinProperties, i, 0, &p), 1) << "pin " << i;
    EXPECT_EQ(p.variable, rows[i].variable) << "pin " << i;
    EXPECT_EQ(p.direction, rows[i].direction) << "pin " << i;
    EXPECT_EQ(p.datatype, PinDatatype::Audio) << "pin " << i;
    EXPECT_STREQ(p.name, rows[i].name) << "pin " << i;
    if (rows[i].defaultValue != nullptr) {
      EXPECT_STREQ(p.defaultValue, rows[i].defaultValue) << "pin " << i;
    } else {
      EXPECT_EQ(p.defaultValue, nullptr) << "pin " << i;
    }
  }
  // Outside the list: the record stays as the host filled it.
  for (int32_t index : {2, -1}) {
    PinProperties p;
    // A non-zero pattern in every byte reveals even a write of zero or null, which a cleared
    // record would hide.
    std::memset(&p, 0xA5, sizeof p);
    ASSERT_EQ(dispatch(r, AudioOp::GetPinProperties, index, 0, &p), 0) << "index " << index;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
    EXPECT_EQ(std::count(bytes, bytes + sizeof p, 0xA5), static_cast<std::ptrdiff_t>(sizeof p)) << "index " << index;
  }
}

TEST_F(GainTest, HalvesTheInputOverTheRangeAlone) {
  AudioPlugRecord* r = opened();
  for (int32_t i = 0; i < kLength; ++i) buffers[kInput][i] = static_cast<float>(i) - 100.0f;
  process(r, 10, 20);
  for (int32_t i = 0; i < kLength; ++i) {
    // Samples 10 to 29 are written; the first is (10 - 100) * 0.5 = -45. Halving these floats is
    // exact, so the comparison needs no tolerance.
    const float expected = i >= 10 && i < 30 ? (static_cast<float>(i) - 100.0f) * 0.5f : kGuard;
    EXPECT_EQ(buffers[kOutput][i], expected) << "sample " << i;
  }
  EXPECT_TRUE(host.take().empty());
}

TEST_F(GainTest, TheOutputFollowsTheInputsStatus) {
  struct Row {
    const char* name;
    int32_t pin, status;
    PinStatus reported;
  } const rows[] = {
      {"Input streams", kInput, 2, PinStatus::Streaming},
      {"Input above Streaming", kInput, 3, PinStatus::Streaming},
      {"Input changes once", kInput, 1, PinStatus::OneOff},
      {"Input stops", kInput, 0, PinStatus::OneOff},
      {"Input with a negative status", kInput, -1, PinStatus::OneOff},
      {"the Output's own change", kOutput, 2, PinStatus::OneOff},
  };
  for (const Row& row : rows) {
    // A new part for each row starts on the streaming routine that open() installed, so a
    // streaming row expects no ProcessFunctionChanged while a still one does.
    AudioPlugRecord* r = opened();
    sendStatus(r, row.pin, row.status);
    const bool still = row.reported == PinStatus::OneOff;
    // The order counts: the clock is fetched as an argument of the report, and the routine is
    // swapped only after it.
    HostCalls expected{hostCall(r, HostOp::GetSampleClock), report(r, row.reported)};
    if (still) expected.push_back(hostCall(r, HostOp::ProcessFunctionChanged));
    EXPECT_EQ(host.take(), expected) << row.name;
    close(r);
  }
}

TEST_F(GainTest, AStillInputSleepsFromTheCallThatEndsItsBlock) {
  AudioPlugRecord* r = opened();
  sendStatus(r, kInput, PinStatus::OneOff);
  host.take();
  // 63 of the 64 samples leave the countdown one short; the single sample of the next call ends
  // it.
  process(r, 0, kBlock - 1);
  EXPECT_TRUE(host.take().empty());
  process(r, kBlock - 1, 1);
  EXPECT_EQ(host.take(), (HostCalls{hostCall(r, HostOp::Sleep)}));
  // Streaming again: the streaming routine, no sleep however long it runs.
  sendStatus(r, kInput, PinStatus::Streaming);
  host.take();
  // 512 samples in all, eight blocks' worth, enough to run out the countdown if the static routine
  // were still installed.
  process(r, 0, kLength);
  process(r, 0, kLength);
  EXPECT_TRUE(host.take().empty());
}

// With one pin counted, boundPin(kOutput) is null. The clock query sits inside the guarded
// statement and is skipped too, and the streaming routine is already installed, so no call is
// left.
TEST_F(GainTest, AHostWithoutTheOutputHearsNoReport) {
  AudioPlugRecord* r = opened(1);
  sendStatus(r, kInput, PinStatus::Streaming);
  EXPECT_EQ(host.take(), HostCalls{});
}

}  // namespace
