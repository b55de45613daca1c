#pragma once
// The transfer curve as a function of the controls and one range of samples,
// and the kernels that compute it. plainCurve is the definition; every other
// kernel has its type and must give its bits (any NaN counting as NaN).
#include <cstdint>

// The two controls and the gain, rounded to float, taken once per call.
struct CurveControls {
  float c;  // curve weight, 0 ... 1
  float s;  // squeeze amount, 0 ... 1
  float k;  // gain, 9 s + 1
};

// Curve and Squeeze samples as the process routine reads them.
CurveControls curveControls(float curveSample, float squeezeSample) noexcept;

// The thresholds every kernel shares: the pass-through bound (the float
// nearest 1.01, widened) and the squeeze amounts above which negative inputs
// take the fast floor and the lower limit is a hard hold. s is compared with
// the latter two as a double.
inline constexpr double kCurvePassBound = static_cast<double>(1.01f);
inline constexpr double kCurveFastFloorSqueeze = 0.55;
inline constexpr double kCurveHardLimitSqueeze = 0.1;

// Which paths a call's samples can take, decided by s alone: Zero passes
// large inputs through, Soft continues below -1 with a smaller slope, Hard
// holds at -1, Floor also sends every negative input to -0.5.
enum class CurveRegime { Zero, Soft, Hard, Floor };
CurveRegime curveRegime(const CurveControls& controls) noexcept;

// Shapes in[0 ... count - 1] into out[0 ... count - 1]; a count of 0 or below
// writes nothing. No alignment is assumed.
void plainCurve(const CurveControls& controls, const float* in, float* out, int32_t count) noexcept;

using CurveFunction = decltype(plainCurve);
using CurveKernel = CurveFunction*;

// Each built in a unit of its own with only its own target flags: call one
// only where the CPU and the operating system support it.
CurveFunction sse2Curve;
CurveFunction avx2Curve;
