// The transfer curve with AVX2: four doubles per vector, several vectors per
// loop step. Built with -mavx2 and nothing else of that kind (no FMA; the
// build forbids contraction anyway). Nothing here assumes an aligned stack:
// the compiler realigns where it spills, and every load and store is
// unaligned.
#include <immintrin.h>

#include "modules/warpel/curve_lanes.h"

namespace {

struct Avx2Lanes {
  using Vec = __m256d;
  static constexpr int kVectors = 2;
  static constexpr int32_t kStep = 4 * kVectors;

  static Vec broadcast(double v) { return _mm256_set1_pd(v); }
  static Vec add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
  // a < b ? a : b and a > b ? a : b: b when either is NaN.
  static Vec min(Vec a, Vec b) { return _mm256_min_pd(a, b); }
  static Vec max(Vec a, Vec b) { return _mm256_max_pd(a, b); }
  static Vec abs(Vec a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  static Vec notLessEqual(Vec a, Vec b) { return _mm256_cmp_pd(a, b, _CMP_NLE_UQ); }
  static Vec select(Vec mask, Vec a, Vec b) { return _mm256_blendv_pd(b, a, mask); }
  static Vec toFloatAndBack(Vec v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

  [[gnu::always_inline]] static void loadDoubled(const float* in, Vec (&d)[kVectors]) {
    for (int j = 0; j < kVectors; ++j) {
      const __m128 x = _mm_loadu_ps(in + 4 * j);
      d[j] = _mm256_cvtps_pd(_mm_add_ps(x, x));
    }
  }
  [[gnu::always_inline]] static void store(float* out, const Vec (&y)[kVectors]) {
    for (int j = 0; j < kVectors; ++j) _mm_storeu_ps(out + 4 * j, _mm256_cvtpd_ps(y[j]));
  }
};

}  // namespace

void avx2Curve(const CurveControls& controls, const float* in, float* out, int32_t count) noexcept {
  laneCurve<Avx2Lanes>(controls, in, out, count);
}
