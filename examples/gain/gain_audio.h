#pragma once
// Gain, the example module: one audio input ("Input", 0 V unless connected)
// and one audio output at half its level. The output streams while the input
// does; once the input is static the part finishes a block and sleeps.
#include <cstdint>

#include "framework/audio_module.h"
#include "framework/abi/module_properties.h"
#include "framework/sleep_countdown.h"

class GainAudio : public AudioModule {
 public:
  // The pins' host indices, in the order the pin list gives them.
  enum Pin : int32_t { kInput, kOutput, kPinCount };
  static constexpr float kGain = 0.5f;

  GainAudio(HostCallback callback, uint32_t hostCookie) noexcept : AudioModule(callback, hostCookie) {}

  static bool describe(ModuleProperties* properties);

  void open() override;
  void onPinStatusChange(ModulePin* pin) override;
  bool getPinProperties(int32_t index, PinProperties* properties) override;

  // Output over the range and nowhere else.
  void processStreaming(int32_t bufferOffset, int32_t sampleCount) noexcept;
  // The same, counting the range off until the part asks to sleep.
  void processStatic(int32_t bufferOffset, int32_t sampleCount) noexcept;

  // The host writes each pin's buffer address here.
  float* input = nullptr;
  float* output = nullptr;
  SleepCountdown countdown;
};
