#pragma once
// Creates Warpel parts through makeModule, opens them against the recording
// host, hands them buffers the way a host does (through the variable each pin
// reports) and closes whatever a test left open.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "framework/audio_module.h"
#include "framework/exports.h"
#include "modules/warpel/warpel_audio.h"
#include "tests/support/recording_host.h"

enum WarpelPin : int32_t { kInput = 0, kCurve = 1, kSqueeze = 2, kWake = 3, kOutput = 4 };

// Fills every output sample before a call, so a write shows.
inline constexpr float kGuard = -777.0f;  // no call in these tests writes it
inline uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

class WarpelTest : public ::testing::Test {
 protected:
  static constexpr int32_t kBufferLength = 4096;

  void TearDown() override {
    for (AudioPlugRecord* r : open_) r->dispatcher(r, static_cast<int32_t>(AudioOp::Close), 0, 0, nullptr, 0.0f);
  }

  AudioPlugRecord* make(HostCallback callback) {
    auto* r = static_cast<AudioPlugRecord*>(makeModule(0, 1, callback, 0xC00C1E));
    if (r != nullptr) open_.push_back(r);
    return r;
  }
  AudioPlugRecord* make() { return make(host.hostCallback()); }

  // A part opened with the host counting pinCount pins, its listed pins
  // given this fixture's buffers, and the host's calls so far forgotten.
  AudioPlugRecord* opened(int32_t pinCount = 5) {
    host.pinCount = pinCount;
    AudioPlugRecord* r = make();
    dispatch(r, AudioOp::Open);
    connect(r);
    host.take();
    return r;
  }

  // What a host does with each pin's variable address: writes the buffer there.
  void connect(AudioPlugRecord* r) {
    for (int32_t i = 0; i < 5; ++i) {
      buffers[i].assign(kBufferLength, 0.0f);
      PinProperties p{};
      ASSERT_EQ(dispatch(r, AudioOp::GetPinProperties, i, 0, &p), 1) << "pin " << i;
      *static_cast<float**>(p.variable) = buffers[i].data();
    }
    fillOutput(kGuard);
  }

  void fillOutput(float value) { buffers[kOutput].assign(kBufferLength, value); }

  static int32_t dispatch(AudioPlugRecord* r, AudioOp opcode, int32_t index = 0, int32_t value = 0,
                          void* pointer = nullptr, float f = 0.0f) {
    return dispatchCode(r, static_cast<uint32_t>(opcode), index, value, pointer, f);
  }
  static int32_t dispatchCode(AudioPlugRecord* r, uint32_t opcode, int32_t index = 0, int32_t value = 0,
                              void* pointer = nullptr, float f = 0.0f) {
    return r->dispatcher(r, static_cast<int32_t>(opcode), index, value, pointer, f);
  }
  // The host's call of the current process routine.
  static void process(AudioPlugRecord* r, int32_t bufferOffset, int32_t sampleCount) {
    r->process(r->object, bufferOffset, sampleCount);
  }
  static void sendStatus(AudioPlugRecord* r, int32_t pinIndex, int32_t status) {
    const ModuleEvent event{0, ModuleEventType::PinStatus, status, 0,
                            reinterpret_cast<void*>(static_cast<intptr_t>(pinIndex))};
    r->event(r->object, &event);
  }
  static WarpelAudio& part(AudioPlugRecord* r) {
    return *static_cast<WarpelAudio*>(static_cast<AudioModule*>(r->object));
  }
  // The two routines with the kernel a part opened now chooses, as the
  // record's process entry holds them.
  static ProcessRoutine streamingRoutine() { return WarpelAudio::streamingFunction(chosenCurveKernel()).routine; }
  static ProcessRoutine staticRoutine() { return WarpelAudio::staticFunction(chosenCurveKernel()).routine; }

  RecordingHost host;
  std::array<std::vector<float>, 5> buffers;

 private:
  std::vector<AudioPlugRecord*> open_;
};
