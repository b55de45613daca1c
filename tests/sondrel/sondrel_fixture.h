#pragma once
// Creates KV_Sondrel parts through makeModule and drives them as a host
// would; closes whatever a test left open.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/audio_module.h"
#include "framework/exports.h"
#include "framework/gui_module.h"
#include "framework/module_pin.h"
#include "modules/sondrel/sondrel_audio.h"
#include "tests/support/recording_host.h"

class SondrelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (AudioPlugRecord* r : audio_) dispatch(r, AudioOp::Close);
    for (GuiPlugRecord* g : gui_) guiDispatch(g, static_cast<uint32_t>(GuiOp::Close));
  }

  AudioPlugRecord* makeAudio(HostCallback callback) {
    auto* r = static_cast<AudioPlugRecord*>(makeModule(0, 1, callback, 0xA0D10));
    if (r != nullptr) audio_.push_back(r);
    return r;
  }
  GuiPlugRecord* makeGui(HostCallback callback) {
    auto* g = static_cast<GuiPlugRecord*>(makeModule(0, 2, callback, 0x6E1));
    if (g != nullptr) gui_.push_back(g);
    return g;
  }
  GuiPlugRecord* makeGui() { return makeGui(host.hostCallback()); }

  // An opened audio part whose "Signal In" reads `samples`, with the host's
  // calls so far forgotten.
  AudioPlugRecord* openAudio(int32_t hostPinCount = 2) {
    host.pinCount = hostPinCount;
    AudioPlugRecord* r = makeAudio(host.hostCallback());
    dispatch(r, AudioOp::Open);
    PinProperties p{};
    dispatch(r, AudioOp::GetPinProperties, 0, 0, &p);
    *static_cast<float**>(p.variable) = samples;  // as the host writes the buffer address
    host.take();
    return r;
  }

  int32_t closeAudio(AudioPlugRecord* r) {
    std::erase(audio_, r);
    return dispatch(r, AudioOp::Close);
  }

  static int32_t dispatch(AudioPlugRecord* r, AudioOp opcode, int32_t index = 0, int32_t value = 0,
                          void* pointer = nullptr, float f = 0.0f) {
    return r->dispatcher(r, static_cast<int32_t>(opcode), index, value, pointer, f);
  }
  static int32_t guiDispatch(GuiPlugRecord* g, uint32_t opcode, int32_t index = 0, int32_t value = 0,
                             const void* pointer = nullptr, float f = 0.0f) {
    return g->dispatcher(g, static_cast<int32_t>(opcode), index, value, const_cast<void*>(pointer), f);
  }
  static int32_t sendText(GuiPlugRecord* g, const char* text) {
    // Index and value carry nothing the part reads.
    return guiDispatch(g, static_cast<uint32_t>(GuiOp::TextFromAudio), 77, -9, text);
  }

  static void process(AudioPlugRecord* r, int32_t bufferOffset, int32_t sampleCount) {
    r->process(r->object, bufferOffset, sampleCount);
  }
  // A stream-status event for "Signal In"; the current sample is samples[host.sampleClock].
  static void setStatus(AudioPlugRecord* r, PinStatus status) {
    const ModuleEvent event{0, ModuleEventType::PinStatus, static_cast<int32_t>(status), 0, nullptr};
    r->event(r->object, &event);
  }
  static SondrelAudio& audio(AudioPlugRecord* r) {
    return *static_cast<SondrelAudio*>(static_cast<AudioModule*>(r->object));
  }
  static GuiModule& gui(GuiPlugRecord* g) { return *static_cast<GuiModule*>(g->object); }

  // The calls a status change of "Signal In" makes before anything else: the
  // two clocks that locate the current sample.
  HostCalls clockCalls(AudioPlugRecord* r) {
    return {hostCall(r, HostOp::GetBlockStartClock, 0), hostCall(r, HostOp::GetSampleClock)};
  }

  RecordingHost host;
  float samples[1024] = {};

 private:
  std::vector<AudioPlugRecord*> audio_;
  std::vector<GuiPlugRecord*> gui_;
};

inline HostCalls concat(HostCalls a, const HostCalls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
