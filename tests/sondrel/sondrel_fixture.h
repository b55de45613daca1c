#pragma once
// KV_Sondrel parts driven as a host drives them, with "Signal In" reading
// this fixture's samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/module_pin.h"
#include "modules/sondrel/sondrel_audio.h"
#include "tests/support/part_driver.h"

inline constexpr float kInf = std::numeric_limits<float>::infinity();

class SondrelTest : public PartDriver<SondrelAudio> {
 protected:
  SondrelTest() : PartDriver(0xA0D10, 0x6E1) {}

  // An opened audio part whose "Signal In" reads `samples`, with the host's
  // calls so far forgotten.
  AudioPlugRecord* openAudio(int32_t hostPinCount = 2) {
    host.pinCount = hostPinCount;
    AudioPlugRecord* r = make();
    dispatch(r, AudioOp::Open);
    PinProperties p{};
    dispatch(r, AudioOp::GetPinProperties, SondrelAudio::kSignalInPin, 0, &p);
    *static_cast<float**>(p.variable) = samples;  // as the host writes the buffer address
    host.take();
    return r;
  }

  static int32_t sendText(GuiPlugRecord* g, const char* text) {
    // Index and value carry nothing the part reads.
    return guiDispatch(g, GuiOp::TextFromAudio, 77, -9, text);
  }

  // A stream-status event for "Signal In"; the current sample is samples[host.sampleClock].
  static void setStatus(AudioPlugRecord* r, PinStatus status) { sendStatus(r, SondrelAudio::kSignalInPin, status); }

  // The calls a status change of "Signal In" makes before anything else: the
  // two clocks that locate the current sample.
  HostCalls clockCalls(AudioPlugRecord* r) {
    return {hostCall(r, HostOp::GetBlockStartClock, 0), hostCall(r, HostOp::GetSampleClock)};
  }

  float samples[1024] = {};
};

inline HostCalls concat(HostCalls a, const HostCalls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
