#pragma once
// Warpel parts opened against the recording host and handed buffers the way
// a host does (through the variable each pin reports).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "modules/warpel/warpel_audio.h"
#include "tests/support/part_driver.h"

using enum WarpelAudio::Pin;

// Fills every output sample before a call, so a write shows.
inline constexpr float kGuard = -777.0f;  // no call in these tests writes it
inline uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

class WarpelTest : public PartDriver<WarpelAudio> {
 protected:
  static constexpr int32_t kBufferLength = 4096;

  WarpelTest() : PartDriver(0xC00C1E) {}

  // A part opened with the host counting pinCount pins, its listed pins
  // given this fixture's buffers, and the host's calls so far forgotten.
  AudioPlugRecord* opened(int32_t pinCount = kPinCount) {
    host.pinCount = pinCount;
    AudioPlugRecord* r = make();
    dispatch(r, AudioOp::Open);
    connect(r);
    host.take();
    return r;
  }

  // What a host does with each pin's variable address: writes the buffer there.
  void connect(AudioPlugRecord* r) {
    for (int32_t i = 0; i < kPinCount; ++i) {
      buffers[i].assign(kBufferLength, 0.0f);
      PinProperties p{};
      ASSERT_EQ(dispatch(r, AudioOp::GetPinProperties, i, 0, &p), 1) << "pin " << i;
      *static_cast<float**>(p.variable) = buffers[i].data();
    }
    fillOutput(kGuard);
  }

  void fillOutput(float value) { buffers[kOutput].assign(kBufferLength, value); }

  // The two routines with the kernel a part opened now chooses, as the
  // record's process entry holds them.
  static ProcessRoutine streamingRoutine() { return WarpelAudio::streamingFunction(chosenCurveKernel()).routine; }
  static ProcessRoutine staticRoutine() { return WarpelAudio::staticFunction(chosenCurveKernel()).routine; }

  std::array<std::vector<float>, kPinCount> buffers;
};
