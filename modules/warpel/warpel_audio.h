#pragma once
// Warpel, a curve shaper: four audio inputs ("Input", "Curve", "Squeeze",
// "Wake") and one audio output. Input is bent through a cubic transfer curve
// that Curve and Squeeze shape; Wake alone decides whether the part streams
// or sleeps.
#include <cstdint>

#include "framework/audio_module.h"
#include "framework/abi/module_properties.h"
#include "framework/sleep_countdown.h"
#include "modules/warpel/curve_kernels.h"

class WarpelAudio : public AudioModule {
 public:
  // The pins' host indices; the pin list gives them in this order.
  enum Pin : int32_t { kInput, kCurve, kSqueeze, kWake, kOutput, kPinCount };

  WarpelAudio(HostCallback callback, uint32_t hostCookie) noexcept;
  ~WarpelAudio() override;

  static bool describe(ModuleProperties* properties);

  void onPinStatusChange(ModulePin* pin) override;
  void open() override;
  bool getPinProperties(int32_t index, PinProperties* properties) override;

  // The transfer curve: reads Curve and Squeeze at bufferOffset, Input over
  // the range, writes Output over the range and nowhere else. One instance
  // per kernel; open installs the one chosen for this machine.
  template <CurveKernel Kernel>
  void processStreaming(int32_t bufferOffset, int32_t sampleCount) noexcept;
  // Shapes the range like processStreaming, then counts it off and asks the
  // host to sleep once a block's worth has passed.
  template <CurveKernel Kernel>
  void processStatic(int32_t bufferOffset, int32_t sampleCount) noexcept;

  // The two routines with a kernel's curve, as open and the status change
  // install them.
  static ProcessFunction streamingFunction(CurveKernelId kernel) noexcept;
  static ProcessFunction staticFunction(CurveKernelId kernel) noexcept;
  // The kernel chosen at open (plain before).
  CurveKernelId curveKernel() const noexcept { return kernel; }

  // Pin variables: the host writes each pin's buffer address here. Null
  // until then, so a Wake read before the host has written one sees 0.
  float* input = nullptr;
  float* curve = nullptr;
  float* squeeze = nullptr;
  float* wake = nullptr;
  float* output = nullptr;
  // Restarted by each status change that leaves Wake static.
  SleepCountdown countdown;

 private:
  CurveKernelId kernel = CurveKernelId::Plain;
};
