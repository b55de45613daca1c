/*
 * Describes the module and its pins, and on opening starts the routine that samples the input on
 * the trigger's rising edges. The held value and the last trigger level live in the part, so a
 * block cut into several calls gives the same output as one call.
 */
#include "examples/sample_hold/sample_hold_audio.h"

bool SampleHoldAudio::describe(ModuleProperties* properties) {
  properties->name = "SampleHold";
  properties->identifier = "EX_SampleHold";
  properties->about = "The stateful example module: Input held from each rising edge of Trigger to the next.";
  return true;
}

std::span<const PinRow<SampleHoldAudio>> SampleHoldAudio::pinRows() noexcept {
  static constexpr PinRow<SampleHoldAudio> kRows[] = {
      {kInput, "Input", PinDirection::In, PinDatatype::Audio, pinVariable<&SampleHoldAudio::input>, "0"},
      {kTrigger, "Trigger", PinDirection::In, PinDatatype::Audio, pinVariable<&SampleHoldAudio::trigger>, "0"},
      {kOutput, "Output", PinDirection::Out, PinDatatype::Audio, pinVariable<&SampleHoldAudio::output>},
  };
  static_assert(pinRowsFollow(kRows, kPinCount));
  return kRows;
}

void SampleHoldAudio::open() { startStreaming(streamRoutinesOf<SampleHoldAudio, &SampleHoldAudio::process>()); }

void SampleHoldAudio::process(int32_t bufferOffset, int32_t sampleCount) noexcept {
  for (int32_t i = bufferOffset; i < bufferOffset + sampleCount; ++i) {
    // NaN compares false, so it reads as low.
    const bool high = trigger[i] > kThreshold;
    // Must run before triggerHigh is updated, or no edge would be seen. Trigger samples 0, 0.5,
    // 0.5 take the input at the second only.
    if (high && !triggerHigh) held = input[i];
    triggerHigh = high;
    output[i] = held;
  }
}
