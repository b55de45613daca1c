#pragma once
// Warpel, a curve shaper: four audio inputs ("Input", "Curve", "Squeeze",
// "Wake") and one audio output. Input is bent through a cubic transfer curve
// that Curve and Squeeze shape; Wake alone decides whether the part streams
// or sleeps.
#include <cstdint>
#include <span>

#include "framework/abi/module_properties.h"
#include "framework/streaming_module.h"
#include "modules/warpel/curve_kernels.h"

class WarpelAudio : public StreamingModule<WarpelAudio> {
 public:
  // The pins' host indices; the pin rows give them in this order.
  enum Pin : int32_t { kInput, kCurve, kSqueeze, kWake, kOutput, kPinCount };
  // Wake streams, or holds a non-zero level; the clock is read on every
  // change, Output or not.
  static constexpr StreamRule kStreamRule{.inputs = {kWake},
                                          .streamsWhile = StreamsWhile::AtLeastStreamingOrSounding,
                                          .outputs = {kOutput},
                                          .clock = ClockRead::OnEveryChange};

  WarpelAudio(HostCallback callback, uint32_t hostCookie) noexcept;
  ~WarpelAudio() override;

  static bool describe(ModuleProperties* properties);
  static std::span<const PinRow<WarpelAudio>> pinRows() noexcept;

  void open() override;

  // The transfer curve: reads Curve and Squeeze at bufferOffset, Input over
  // the range, writes Output over the range and nowhere else. One instance
  // per kernel; open installs the one chosen for this machine.
  template <CurveKernel Kernel>
  void process(int32_t bufferOffset, int32_t sampleCount) noexcept;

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
  // The framework's: the routines and the countdown to sleep, restarted by
  // each status change that leaves Wake static.
  StreamState stream;

 private:
  CurveKernelId kernel = CurveKernelId::Plain;
};
