#pragma once
// Gain, the example module: one audio input ("Input", 0 V unless connected)
// and one audio output at half its level. The output streams while the input
// does; once the input is static the part finishes a block and sleeps.
#include <cstdint>
#include <span>

#include "framework/abi/module_properties.h"
#include "framework/streaming_module.h"

class GainAudio : public StreamingModule<GainAudio> {
 public:
  // The pins' host indices, in the order the pin rows give them.
  enum Pin : int32_t { kInput, kOutput, kPinCount };
  static constexpr float kGain = 0.5f;
  static constexpr StreamRule kStreamRule{
      .inputs = {kInput}, .streamsWhile = StreamsWhile::AtLeastStreaming, .outputs = {kOutput}};

  using StreamingModule::StreamingModule;

  static bool describe(ModuleProperties* properties);
  static std::span<const PinRow<GainAudio>> pinRows() noexcept;

  void open() override;
  // Output over the range and nowhere else.
  void process(int32_t bufferOffset, int32_t sampleCount) noexcept;

  // The host writes each pin's buffer address here.
  float* input = nullptr;
  float* output = nullptr;
  // The framework's: the routines and the countdown to sleep.
  StreamState stream;
};
