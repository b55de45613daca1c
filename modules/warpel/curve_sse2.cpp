// The transfer curve with SSE2: two doubles per vector, sixteen vectors per
// long step so that many chains of conversions are in flight at once.
#include <emmintrin.h>

#include "modules/warpel/curve_lanes.h"

namespace {

struct Sse2Lanes {
  using Vec = __m128d;
  using Floats = __m128;
  static constexpr int32_t kLanes = 2;
  static constexpr int kVectorsPerFloats = 2;
  static constexpr int kLongVectors = 16;

  static Vec broadcast(double v) { return _mm_set1_pd(v); }
  static Vec add(Vec a, Vec b) { return _mm_add_pd(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
  // a < b ? a : b and a > b ? a : b: b when either is NaN.
  static Vec min(Vec a, Vec b) { return _mm_min_pd(a, b); }
  static Vec max(Vec a, Vec b) { return _mm_max_pd(a, b); }
  static Vec toFloatAndBack(Vec v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

  template <int F>
  [[gnu::always_inline]] static void loadDoubled(const float* in, Floats (&doubled)[F], Vec (&d)[2 * F]) {
    for (int j = 0; j < F; ++j) {
      const Floats x = _mm_loadu_ps(in + 4 * j);
      doubled[j] = _mm_add_ps(x, x);
      d[2 * j] = _mm_cvtps_pd(doubled[j]);
      d[2 * j + 1] = _mm_cvtps_pd(_mm_movehl_ps(doubled[j], doubled[j]));
    }
  }
  template <int F>
  [[gnu::always_inline]] static void narrow(const Vec (&y)[2 * F], Floats (&out)[F]) {
    for (int j = 0; j < F; ++j) out[j] = _mm_movelh_ps(_mm_cvtpd_ps(y[2 * j]), _mm_cvtpd_ps(y[2 * j + 1]));
  }
  [[gnu::always_inline]] static Floats passThrough(Floats d, Floats y) {
    const Floats pass = _mm_cmpnle_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), d), _mm_set1_ps(1.01f));
    return _mm_or_ps(_mm_and_ps(pass, _mm_mul_ps(d, _mm_set1_ps(0.5f))), _mm_andnot_ps(pass, y));
  }
  template <int F>
  [[gnu::always_inline]] static void storeFloats(float* out, const Floats (&y)[F]) {
    for (int j = 0; j < F; ++j) _mm_storeu_ps(out + 4 * j, y[j]);
  }
};

}  // namespace

void sse2Curve(const CurveControls& controls, const float* in, float* out, int32_t count) noexcept {
  laneCurve<Sse2Lanes>(controls, in, out, count);
}
