#pragma once
// Offline rendering: one instance driven as a host runs it in a patch. Every
// audio input has a source (a constant or a sound), stream status is sent as
// a host would, sleep is honoured, and the outputs are collected.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/hosting/instance.h"

// What feeds one audio input. A constant is static for the whole render; a
// sound streams until its last sample and then stops at 0.
struct PinSource {
  bool streams = false;
  float value = 0.0f;           // a constant
  std::vector<float> samples;   // a sound
  float at(int64_t frame) const {
    if (!streams) return value;
    return frame >= 0 && frame < static_cast<int64_t>(samples.size()) ? samples[static_cast<size_t>(frame)] : 0.0f;
  }
};

struct RenderPlan {
  int rate = 48000;
  int32_t block = 256;
  int64_t frames = 0;
  std::vector<PinSource> sources;  // by host pin; ignored for pins that are no audio input
};

struct PublishedValue {
  int64_t frame;  // first sample of the call whose text the GUI part turned into it
  int pin;        // the module's list index
  float value;
};

struct RenderResult {
  std::vector<int> outputPins;                // host index of each audio output, in order
  std::vector<std::vector<float>> outputs;    // one per output pin, `frames` long
  std::vector<PublishedValue> published;
  int64_t processCalls = 0;
  int64_t framesAsleep = 0;                   // silent because the part slept
  int64_t firstAsleep = -1;                   // where it first slept; -1: never
  int64_t unwritten = 0;                      // output samples the part left unwritten (written as 0)
};

// Sets the instance up at the plan's rate and block size, opens it and runs
// it for plan.frames samples. `step` names each call into the library
// before it is made (for the crash guard); `progress` hears frames done.
RenderResult render(Instance& instance, const RenderPlan& plan,
                    const std::function<void(const char* step)>& step,
                    const std::function<void(int64_t done)>& progress);
