// The transfer curve with SSE2: two doubles per vector, several vectors per
// loop step.
#include <emmintrin.h>

#include "modules/warpel/curve_lanes.h"

namespace {

struct Sse2Lanes {
  using Vec = __m128d;
  static constexpr int kVectors = 4;
  static constexpr int32_t kStep = 2 * kVectors;

  static Vec broadcast(double v) { return _mm_set1_pd(v); }
  static Vec add(Vec a, Vec b) { return _mm_add_pd(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
  // a < b ? a : b and a > b ? a : b: b when either is NaN.
  static Vec min(Vec a, Vec b) { return _mm_min_pd(a, b); }
  static Vec max(Vec a, Vec b) { return _mm_max_pd(a, b); }
  static Vec abs(Vec a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  static Vec notLessEqual(Vec a, Vec b) { return _mm_cmpnle_pd(a, b); }
  static Vec select(Vec mask, Vec a, Vec b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
  static Vec toFloatAndBack(Vec v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

  [[gnu::always_inline]] static void loadDoubled(const float* in, Vec (&d)[kVectors]) {
    for (int j = 0; j < kVectors; j += 2) {
      const __m128 x = _mm_loadu_ps(in + 2 * j);
      const __m128 doubled = _mm_add_ps(x, x);
      d[j] = _mm_cvtps_pd(doubled);
      d[j + 1] = _mm_cvtps_pd(_mm_movehl_ps(doubled, doubled));
    }
  }
  [[gnu::always_inline]] static void store(float* out, const Vec (&y)[kVectors]) {
    for (int j = 0; j < kVectors; j += 2) _mm_storeu_ps(out + 2 * j, _mm_movelh_ps(_mm_cvtpd_ps(y[j]), _mm_cvtpd_ps(y[j + 1])));
  }
};

}  // namespace

void sse2Curve(const CurveControls& controls, const float* in, float* out, int32_t count) noexcept {
  laneCurve<Sse2Lanes>(controls, in, out, count);
}
