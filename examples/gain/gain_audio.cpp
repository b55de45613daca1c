/*
 * Describes the module and its pins to the host, and on opening starts the routine that scales the
 * input into the output.
 */
#include "examples/gain/gain_audio.h"

bool GainAudio::describe(ModuleProperties* properties) {
  properties->name = "Gain";
  properties->identifier = "EX_Gain";
  properties->about = "The example module: its input at half the level.";
  return true;
}

std::span<const PinRow<GainAudio>> GainAudio::pinRows() noexcept {
  static constexpr PinRow<GainAudio> kRows[] = {
      {kInput, "Input", PinDirection::In, PinDatatype::Audio, pinVariable<&GainAudio::input>, "0"},
      {kOutput, "Output", PinDirection::Out, PinDatatype::Audio, pinVariable<&GainAudio::output>},
  };
  static_assert(pinRowsFollow(kRows, kPinCount));
  return kRows;
}

void GainAudio::open() { startStreaming(streamRoutinesOf<GainAudio, &GainAudio::process>()); }

void GainAudio::process(int32_t bufferOffset, int32_t sampleCount) noexcept {
  // The offset indexes both buffers, so offset 10 with count 20 writes samples 10 to 29. No state
  // is carried between calls.
  for (int32_t i = bufferOffset; i < bufferOffset + sampleCount; ++i) output[i] = input[i] * kGain;
}
