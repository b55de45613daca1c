// The transfer curve, written plainly: it is the reference every faster
// version must match bit for bit. All arithmetic is double; each value is
// rounded to float exactly where an explicit static_cast<float> stands, and
// nowhere else. A NaN makes every less-than test below true, hence the
// negated greater-or-equal forms.
#include "modules/warpel/transfer_curve.h"

namespace {

bool isLess(double a, double b) { return !(a >= b); }

// A control sample shifted into 0 ... 1; NaN counts as 0.
float unitControl(float sample) {
  const float v = static_cast<float>(static_cast<double>(sample) + 0.5);
  if (v > 1.0f) return 1.0f;
  if (isLess(v, 0.0)) return 0.0f;
  return v;
}

}  // namespace

CurveControls curveControls(float curveSample, float squeezeSample) noexcept {
  CurveControls controls;
  controls.c = unitControl(curveSample);
  controls.s = unitControl(squeezeSample);
  controls.k = static_cast<float>(static_cast<double>(controls.s) * 9.0 + 1.0);
  return controls;
}

CurveRegime curveRegime(const CurveControls& controls) noexcept {
  const double sd = controls.s;
  if (!(sd > 0.0)) return CurveRegime::Zero;
  if (sd > kCurveFastFloorSqueeze) return CurveRegime::Floor;
  if (sd > kCurveHardLimitSqueeze) return CurveRegime::Hard;
  return CurveRegime::Soft;
}

void plainCurve(const CurveControls& controls, const float* in, float* out, int32_t count) noexcept {
  const double cd = controls.c;
  const double sd = controls.s;
  const double kd = controls.k;
  const bool squeezed = sd > 0.0;
  const bool fastFloor = sd > kCurveFastFloorSqueeze;
  const bool hardLimit = sd > kCurveHardLimitSqueeze;

  for (int32_t i = 0; i < count; ++i) {
    const double x = in[i];
    float d = static_cast<float>(x + x);

    if (!squeezed && (d > kCurvePassBound || isLess(d, -kCurvePassBound))) {
      out[i] = static_cast<float>(static_cast<double>(d) / 2.0);
      continue;
    }
    if (fastFloor && isLess(d, 0.0)) {
      out[i] = -0.5f;
      continue;
    }
    if (squeezed) {
      d = static_cast<float>(static_cast<double>(d) * kd - (kd - 1.0));
      if (d > 1.25f) {
        d = 1.25f;
      } else if (isLess(d, -1.0)) {
        if (hardLimit) {
          d = -1.0f;
        } else {
          const float h = static_cast<float>(sd * 10.0);
          d = static_cast<float>((1.0 - static_cast<double>(h)) * static_cast<double>(d) - static_cast<double>(h));
        }
      }
    }

    const double dd = d;
    const float g = static_cast<float>((dd * dd) * dd);
    const double gd = g;
    const float e = static_cast<float>((dd - gd) + dd);
    out[i] = static_cast<float>((1.0 - cd) * (static_cast<double>(e) / 2.0) + (gd / 2.0) * cd);
  }
}
