// The transfer curve with AVX2: four doubles per vector, sixteen vectors per
// long step. Built with -mavx2 and nothing else of that kind (no FMA; the
// build forbids contraction anyway). Nothing here assumes an aligned stack:
// the compiler realigns where it spills, and every load and store is
// unaligned.
#include <immintrin.h>

#include "modules/warpel/curve_lanes.h"

namespace {

struct Avx2Lanes {
  using Vec = __m256d;
  using Floats = __m128;
  static constexpr int32_t kLanes = 4;
  static constexpr int kVectorsPerFloats = 1;
  static constexpr int kLongVectors = 16;

  static Vec broadcast(double v) { return _mm256_set1_pd(v); }
  static Vec add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
  // a < b ? a : b and a > b ? a : b: b when either is NaN.
  static Vec min(Vec a, Vec b) { return _mm256_min_pd(a, b); }
  static Vec max(Vec a, Vec b) { return _mm256_max_pd(a, b); }
  static Vec toFloatAndBack(Vec v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

  template <int F>
  [[gnu::always_inline]] static void loadDoubled(const float* in, Floats (&doubled)[F], Vec (&d)[F]) {
    for (int j = 0; j < F; ++j) {
      const Floats x = _mm_loadu_ps(in + 4 * j);
      doubled[j] = _mm_add_ps(x, x);
      d[j] = _mm256_cvtps_pd(doubled[j]);
    }
  }
  template <int F>
  [[gnu::always_inline]] static void narrow(const Vec (&y)[F], Floats (&out)[F]) {
    for (int j = 0; j < F; ++j) out[j] = _mm256_cvtpd_ps(y[j]);
  }
  [[gnu::always_inline]] static Floats passThrough(Floats d, Floats y) {
    const Floats pass = _mm_cmp_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), d), _mm_set1_ps(1.01f), _CMP_NLE_UQ);
    return _mm_blendv_ps(y, _mm_mul_ps(d, _mm_set1_ps(0.5f)), pass);
  }
  template <int F>
  [[gnu::always_inline]] static void storeFloats(float* out, const Floats (&y)[F]) {
    for (int j = 0; j < F; ++j) _mm_storeu_ps(out + 4 * j, y[j]);
  }
};

}  // namespace

void avx2Curve(const CurveControls& controls, const float* in, float* out, int32_t count) noexcept {
  laneCurve<Avx2Lanes>(controls, in, out, count);
}
