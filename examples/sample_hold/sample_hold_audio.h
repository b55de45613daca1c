#pragma once
// SampleHold, the stateful example module: on each rising edge of "Trigger",
// "Output" takes the sample of "Input" at that very sample and holds it,
// across blocks, until the next edge. Only Trigger moves the output, so
// Trigger alone decides the stream status: while it streams the part streams;
// once it is static the part finishes a block (taking a one-off edge) and
// sleeps, whatever Input does.
#include <cstdint>

#include "framework/audio_module.h"
#include "framework/abi/module_properties.h"
#include "framework/sleep_countdown.h"

class SampleHoldAudio : public AudioModule {
 public:
  // The pins' host indices, in the order the pin list gives them.
  enum Pin : int32_t { kInput, kTrigger, kOutput, kPinCount };
  // Trigger is high above 1 V on the host's 10 V scale, low at or below it
  // and when NaN; before the first sample it counts as low.
  static constexpr float kThreshold = 0.1f;

  SampleHoldAudio(HostCallback callback, uint32_t hostCookie) noexcept : AudioModule(callback, hostCookie) {}

  static bool describe(ModuleProperties* properties);

  void open() override;
  void onPinStatusChange(ModulePin* pin) override;
  bool getPinProperties(int32_t index, PinProperties* properties) override;

  // The hold, over the range; Output is written there and nowhere else.
  void processStreaming(int32_t bufferOffset, int32_t sampleCount) noexcept;
  // The same, counting the range off until the part asks to sleep.
  void processStatic(int32_t bufferOffset, int32_t sampleCount) noexcept;

  // The host writes each pin's buffer address here.
  float* input = nullptr;
  float* trigger = nullptr;
  float* output = nullptr;
  SleepCountdown countdown;
  // What a part carries from one call to the next: the value it holds and
  // Trigger's level at the last sample it was given.
  float held = 0.0f;
  bool triggerHigh = false;
};
