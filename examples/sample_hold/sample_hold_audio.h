#pragma once
// SampleHold, the stateful example module: on each rising edge of "Trigger",
// "Output" takes the sample of "Input" at that very sample and holds it,
// across blocks, until the next edge. Only Trigger moves the output, so
// Trigger alone decides the stream status: while it streams the part streams;
// once it is static the part finishes a block (taking a one-off edge) and
// sleeps, whatever Input does.
#include <cstdint>
#include <span>

#include "framework/abi/module_properties.h"
#include "framework/streaming_module.h"

class SampleHoldAudio : public StreamingModule<SampleHoldAudio> {
 public:
  // The pins' host indices, in the order the pin rows give them.
  enum Pin : int32_t { kInput, kTrigger, kOutput, kPinCount };
  // Trigger is high above 1 V on the host's 10 V scale, low at or below it
  // and when NaN; before the first sample it counts as low.
  static constexpr float kThreshold = 0.1f;
  // Input streaming alone changes nothing the output shows: Trigger decides.
  static constexpr StreamRule kStreamRule{
      .inputs = {kTrigger}, .streamsWhile = StreamsWhile::AtLeastStreaming, .outputs = {kOutput}};

  using StreamingModule::StreamingModule;

  static bool describe(ModuleProperties* properties);
  static std::span<const PinRow<SampleHoldAudio>> pinRows() noexcept;

  void open() override;
  // The hold, over the range; Output is written there and nowhere else.
  void process(int32_t bufferOffset, int32_t sampleCount) noexcept;

  // The host writes each pin's buffer address here.
  float* input = nullptr;
  float* trigger = nullptr;
  float* output = nullptr;
  // The framework's: the routines and the countdown to sleep.
  StreamState stream;
  // What a part carries from one call to the next: the value it holds and
  // Trigger's level at the last sample it was given.
  float held = 0.0f;
  bool triggerHigh = false;
};
