#pragma once
// KV_Sondrel's audio part: watches the first sample of each block of
// "Signal In" and sends it, scaled by ten, to the instance's GUI part as a
// value message whenever it moved past the threshold.
#include <cstdint>

#include "framework/audio_module.h"
#include "framework/abi/module_properties.h"
#include "framework/sleep_countdown.h"

inline constexpr uint32_t kSondrelAudioMagic = 0x3A75FF85;

class SondrelAudio : public AudioModule {
 public:
  static constexpr int32_t kSignalInPin = 0;
  static constexpr int32_t kValuePin = 1;

  SondrelAudio(HostCallback callback, uint32_t hostCookie) noexcept;

  static bool describe(ModuleProperties* properties);

  void onPinStatusChange(ModulePin* pin) override;
  void open() override;
  bool getPinProperties(int32_t index, PinProperties* properties) override;

  void processStreaming(int32_t bufferOffset, int32_t sampleCount);
  // The streaming routine, asking the host to sleep once a block's worth of
  // samples has passed since the input went static.
  void processStatic(int32_t bufferOffset, int32_t sampleCount);
  void sendValue(double scaled) noexcept;

 private:
  float* signalIn;  // pin 0: the host writes its buffer address here
  float value;      // pin 1: declared for the GUI part, never written here
  float lastValue;  // the sample last reported
  SleepCountdown countdown;
};
