// The transfer curve, written plainly: it is the reference every faster
// version must match bit for bit. All arithmetic is double; each value is
// rounded to float exactly where an explicit static_cast<float> stands, and
// nowhere else. A NaN makes every less-than test below true, hence the
// negated greater-or-equal forms.
#include "modules/warpel/warpel_audio.h"

namespace {

// The float nearest 1.01, widened: the pass-through bounds at zero squeeze.
constexpr double kPassBound = static_cast<double>(1.01f);
// Compared with the float s as doubles, never rounded to float.
constexpr double kFastFloorSqueeze = 0.55;
constexpr double kHardLimitSqueeze = 0.1;

bool isLess(double a, double b) { return !(a >= b); }

}  // namespace

void WarpelAudio::processStreaming(int32_t bufferOffset, int32_t sampleCount) noexcept {
  float c = static_cast<float>(static_cast<double>(curve[bufferOffset]) + 0.5);
  if (c > 1.0f) {
    c = 1.0f;
  } else if (isLess(c, 0.0)) {
    c = 0.0f;
  }
  float s = static_cast<float>(static_cast<double>(squeeze[bufferOffset]) + 0.5);
  if (s > 1.0f) {
    s = 1.0f;
  } else if (isLess(s, 0.0)) {
    s = 0.0f;
  }
  const float k = static_cast<float>(static_cast<double>(s) * 9.0 + 1.0);
  if (sampleCount <= 0) return;

  const double cd = c;
  const double sd = s;
  const double kd = k;
  const bool squeezed = sd > 0.0;
  const bool fastFloor = sd > kFastFloorSqueeze;
  const bool hardLimit = sd > kHardLimitSqueeze;

  const float* in = input + bufferOffset;
  float* out = output + bufferOffset;
  for (int32_t i = 0; i < sampleCount; ++i) {
    const double x = in[i];
    float d = static_cast<float>(x + x);

    if (!squeezed && (d > kPassBound || isLess(d, -kPassBound))) {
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
