#pragma once
// KV_Sondrel's audio part: watches the first sample of each block of
// "Signal In" and sends it, scaled by ten, to the instance's GUI part as a
// value message whenever it moved past the threshold.
#include <cstdint>
#include <span>

#include "framework/abi/module_properties.h"
#include "framework/streaming_module.h"

inline constexpr uint32_t kSondrelAudioMagic = 0x3A75FF85;

class SondrelAudio : public StreamingModule<SondrelAudio> {
 public:
  enum Pin : int32_t { kSignalInPin, kValuePin, kPinCount };
  // Value is the GUI part's pin, so no output status is reported.
  static constexpr StreamRule kStreamRule{.inputs = {kSignalInPin}, .streamsWhile = StreamsWhile::ExactlyStreaming};

  SondrelAudio(HostCallback callback, uint32_t hostCookie) noexcept;

  static bool describe(ModuleProperties* properties);
  static std::span<const PinRow<SondrelAudio>> pinRows() noexcept;

  void open() override;
  // A change of Signal In is sent at once, whatever the routine becomes.
  void beforeStreamChoice(ModulePin* changed) noexcept;

  // Sends the block's first sample of Signal In when it moved past the threshold.
  void process(int32_t bufferOffset, int32_t sampleCount);
  void sendValue(double scaled) noexcept;

 private:
  float* signalIn;  // pin 0: the host writes its buffer address here
  float value;      // pin 1: declared for the GUI part, never written here
  float lastValue;  // the sample last reported

 public:
  // The framework's: the routines and the countdown to sleep.
  StreamState stream;
};
