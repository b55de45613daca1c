// The stateful example's audio part as a host sees it: its three pins, the
// value it holds from one edge of Trigger to the next, across calls and
// sleeps, the status it reports and when it sleeps.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "examples/sample_hold/sample_hold_audio.h"
#include "framework/module_pin.h"
#include "tests/support/part_driver.h"

namespace {

using enum SampleHoldAudio::Pin;
constexpr int32_t kLength = 256;
constexpr int32_t kBlock = 64;
constexpr int32_t kClock = 5000;
constexpr float kGuard = -777.0f;
constexpr float kHigh = 0.5f;

// Every Input sample apart from the others and from the 0 V held at first.
float inputAt(int32_t i) { return static_cast<float>(i + 1) * 0.03125f; }

class SampleHoldTest : public PartDriver<SampleHoldAudio> {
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
      PinProperties p{};
      dispatch(r, AudioOp::GetPinProperties, i, 0, &p);
      *static_cast<float**>(p.variable) = buffers[i].data();
    }
    for (int32_t i = 0; i < kLength; ++i) buffers[kInput][i] = inputAt(i);
    host.take();
    return r;
  }
  // Trigger, one character a sample from the first: '.' 0 V, 'H' 5 V,
  // '-' -5 V, 't' the threshold itself, 'u' just above it, 'n' NaN.
  void setTrigger(const std::string& levels) {
    for (size_t i = 0; i < levels.size(); ++i) {
      float& sample = buffers[kTrigger][i];
      switch (levels[i]) {
        case 'H': sample = kHigh; break;
        case '-': sample = -kHigh; break;
        case 't': sample = SampleHoldAudio::kThreshold; break;
        case 'u': sample = std::nextafter(SampleHoldAudio::kThreshold, 1.0f); break;
        case 'n': sample = std::numeric_limits<float>::quiet_NaN(); break;
        default: sample = 0.0f; break;
      }
    }
  }
  static HostCall report(AudioPlugRecord* r, PinStatus status) {
    return hostCall(r, HostOp::SetOutputStatus, kOutput, static_cast<int32_t>(status), kClock);
  }
  std::vector<float> buffers[kPinCount] = {std::vector<float>(kLength, 0.0f), std::vector<float>(kLength, 0.0f),
                                           std::vector<float>(kLength, kGuard)};
};

TEST_F(SampleHoldTest, ThreePinsEachWithItsVariable) {
  AudioPlugRecord* r = make();
  struct Row {
    float** variable;
    PinDirection direction;
    const char* name;
    const char* defaultValue;  // null: left as the caller passed it
  } const rows[] = {
      {&part(r).input, PinDirection::In, "Input", "0"},
      {&part(r).trigger, PinDirection::In, "Trigger", "0"},
      {&part(r).output, PinDirection::Out, "Output", nullptr},
  };
  for (int32_t i = 0; i < kPinCount; ++i) {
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
  for (int32_t index : {3, -1}) {
    PinProperties p;
    std::memset(&p, 0xA5, sizeof p);
    ASSERT_EQ(dispatch(r, AudioOp::GetPinProperties, index, 0, &p), 0) << "index " << index;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
    EXPECT_EQ(std::count(bytes, bytes + sizeof p, 0xA5), static_cast<std::ptrdiff_t>(sizeof p)) << "index " << index;
  }
}

TEST_F(SampleHoldTest, HoldsInputFromEachRisingEdgeToTheNext) {
  struct Row {
    const char* name;
    const char* trigger;
    std::vector<std::pair<int32_t, int32_t>> calls;  // offset, count: together the trigger's length
    std::vector<int32_t> edges;                      // the samples Output takes Input at
  } const rows[] = {
      {"high from the first sample: low before it", "HHHH....", {{0, 8}}, {0}},
      {"edges at odd offsets", "...HHH.....HH...", {{0, 16}}, {3, 11}},
      {"an edge on a call's first sample", "....HHHH", {{0, 4}, {4, 4}}, {4}},
      {"an edge on a call's last sample", "...H....", {{0, 4}, {4, 4}}, {3}},
      {"still high across calls: no edge", "..HHHHHHHH......", {{0, 5}, {5, 1}, {6, 10}}, {2}},
      {"calls of odd lengths", ".H.H..H...H.H...", {{0, 1}, {1, 3}, {4, 7}, {11, 5}}, {1, 3, 6, 10, 12}},
      {"held across calls with Trigger low", ".H..............", {{0, 3}, {3, 5}, {8, 8}}, {1}},
      {"at the threshold: low", "..tttt..", {{0, 8}}, {}},
      {"just above the threshold: high", "..uuuu.u", {{0, 8}}, {2, 7}},
      {"from the threshold to just above", "ttuuttuu", {{0, 8}}, {2, 6}},
      {"negative: low", "--HH--HH", {{0, 8}}, {2, 6}},
      {"NaN: low", "..nnHHnH", {{0, 8}}, {4, 7}},
  };
  for (const Row& row : rows) {
    AudioPlugRecord* r = opened();
    setTrigger(row.trigger);
    for (const auto& [offset, count] : row.calls) process(r, offset, count);
    float held = 0.0f;
    for (int32_t i = 0; i < static_cast<int32_t>(std::strlen(row.trigger)); ++i) {
      if (std::find(row.edges.begin(), row.edges.end(), i) != row.edges.end()) held = inputAt(i);
      EXPECT_EQ(buffers[kOutput][i], held) << row.name << ", sample " << i;
    }
    close(r);
  }
}

TEST_F(SampleHoldTest, WritesTheRangeAloneAndReadsNothingBeforeIt) {
  AudioPlugRecord* r = opened();
  // High before the range too: the level before the first sample given is low, whatever lies there.
  std::fill(buffers[kTrigger].begin(), buffers[kTrigger].begin() + 30, kHigh);
  process(r, 10, 20);
  for (int32_t i = 0; i < kLength; ++i) {
    const float expected = i >= 10 && i < 30 ? inputAt(10) : kGuard;
    EXPECT_EQ(buffers[kOutput][i], expected) << "sample " << i;
  }
  for (int32_t i = 0; i < kLength; ++i) EXPECT_EQ(buffers[kInput][i], inputAt(i)) << "Input sample " << i;
  EXPECT_TRUE(host.take().empty());
}

TEST_F(SampleHoldTest, TriggerAloneDecidesStatusRoutineAndSleep) {
  using Event = std::pair<int32_t, int32_t>;  // pin, status
  struct Row {
    const char* name;
    std::vector<Event> events;
    PinStatus reported;  // on the last event; Streaming: the part never sleeps
    bool switches;       // the last event changes the routine
  } const rows[] = {
      {"Trigger streams", {{kTrigger, 2}}, PinStatus::Streaming, false},
      {"Trigger above Streaming", {{kTrigger, 3}}, PinStatus::Streaming, false},
      {"Trigger changes once", {{kTrigger, 1}}, PinStatus::OneOff, true},
      {"Trigger stops", {{kTrigger, 2}, {kTrigger, 0}}, PinStatus::OneOff, true},
      {"Trigger with a negative status", {{kTrigger, -1}}, PinStatus::OneOff, true},
      {"Input streams alone", {{kInput, 2}}, PinStatus::OneOff, true},
      {"Trigger stops, Input streaming on", {{kInput, 2}, {kTrigger, 2}, {kTrigger, 0}}, PinStatus::OneOff, true},
      {"Input stops, Trigger streaming on", {{kTrigger, 2}, {kInput, 2}, {kInput, 0}}, PinStatus::Streaming, false},
      {"Input changes again while static", {{kInput, 1}, {kInput, 2}}, PinStatus::OneOff, false},
      {"the Output's own change", {{kOutput, 2}}, PinStatus::OneOff, true},
  };
  for (const Row& row : rows) {
    AudioPlugRecord* r = opened();
    for (size_t e = 0; e + 1 < row.events.size(); ++e) sendStatus(r, row.events[e].first, row.events[e].second);
    host.take();
    sendStatus(r, row.events.back().first, row.events.back().second);
    HostCalls expected{hostCall(r, HostOp::GetSampleClock), report(r, row.reported)};
    if (row.switches) expected.push_back(hostCall(r, HostOp::ProcessFunctionChanged));
    EXPECT_EQ(host.take(), expected) << row.name;
    // Static: a block's worth of samples, then sleep on the call that ends it.
    const bool sleeps = row.reported == PinStatus::OneOff;
    process(r, 0, kBlock - 1);
    EXPECT_EQ(host.take(), HostCalls{}) << row.name;
    process(r, kBlock - 1, 1);
    process(r, 0, kLength);
    EXPECT_EQ(host.take(), sleeps ? (HostCalls{hostCall(r, HostOp::Sleep), hostCall(r, HostOp::Sleep)}) : HostCalls{})
        << row.name;
    close(r);
  }
}

TEST_F(SampleHoldTest, AOneOffEdgeIsTakenAndOutlastsTheSleep) {
  AudioPlugRecord* r = opened();
  // Trigger changed once, to high: its buffer holds the new level throughout.
  std::fill(buffers[kTrigger].begin(), buffers[kTrigger].end(), kHigh);
  sendStatus(r, kTrigger, PinStatus::OneOff);
  process(r, 0, kBlock);
  EXPECT_EQ(host.take().back(), hostCall(r, HostOp::Sleep));
  for (int32_t i = 0; i < kBlock; ++i) EXPECT_EQ(buffers[kOutput][i], inputAt(0)) << "sample " << i;
  // Woken with Trigger streaming, still high at first: the hold and the level outlast the sleep.
  sendStatus(r, kTrigger, PinStatus::Streaming);
  setTrigger("HHHH....H");
  process(r, 0, 9);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(buffers[kOutput][i], inputAt(0)) << "after waking, sample " << i;
  EXPECT_EQ(buffers[kOutput][8], inputAt(8));
}

TEST_F(SampleHoldTest, AHostWithFewerPins) {
  struct Row {
    const char* name;
    int32_t pinCount, pin, status;
    bool switches;  // to the static routine: the host hears only of that, no report without an Output
  } const rows[] = {
      {"no Trigger: static, whatever Input does", 1, kInput, 2, true},
      {"no Output: Trigger streams, unreported", 2, kTrigger, 2, false},
      {"no Output: Trigger stops, unreported", 2, kTrigger, 0, true},
  };
  for (const Row& row : rows) {
    AudioPlugRecord* r = opened(row.pinCount);
    sendStatus(r, row.pin, row.status);
    EXPECT_EQ(host.take(), row.switches ? HostCalls{hostCall(r, HostOp::ProcessFunctionChanged)} : HostCalls{})
        << row.name;
    close(r);
  }
}

}  // namespace
