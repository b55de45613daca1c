// Every vector kernel of the transfer curve against the plain one, bit for
// bit (any NaN matching any NaN), on random bit patterns and random controls,
// every short length at every offset, with MXCSR as the host left it.
//
// WARPEL_EXACTNESS_INPUTS sets the random inputs per regime and kernel (the
// default keeps ./test quick; the long run takes 10000000).
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "modules/warpel/curve_kernels.h"

namespace {

constexpr int64_t kDefaultInputs = 1000000;
constexpr uint32_t kGuardBits = 0x7F8DEAD1;  // a signalling NaN no kernel writes

int64_t inputsPerRegime() {
  const char* text = std::getenv("WARPEL_EXACTNESS_INPUTS");
  if (text == nullptr || *text == '\0') return kDefaultInputs;
  return std::strtoll(text, nullptr, 10);
}

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
bool isNaNBits(uint32_t b) { return (b & 0x7F800000) == 0x7F800000 && (b & 0x007FFFFF) != 0; }
bool sameResult(uint32_t a, uint32_t b) { return a == b || (isNaNBits(a) && isNaNBits(b)); }

// splitmix64: small, fast and the same on every build.
class Random {
 public:
  explicit Random(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  // A float in [lo, hi), as bits (never through a float return, which on
  // i386 passes x87 and would quieten a signalling NaN).
  uint32_t uniform(double lo, double hi) {
    const double u = static_cast<double>(next() >> 11) * 0x1.0p-53;
    return bitsOf(static_cast<float>(lo + (hi - lo) * u));
  }
  // A float's neighbour a few units in the last place away.
  uint32_t near(float f) { return bitsOf(f) + below(9) - 4; }

 private:
  uint64_t state;
};

// Inputs that reach every path: the range the curve bends, the bounds where
// paths change, and any bit pattern at all (NaNs of both kinds with random
// payloads, infinities, denormals, both zeros).
const float kEdges[] = {0.0f, -0.0f, 0.5f, -0.5f, 0.505f, -0.505f, 0.625f, 0.25f, -0.25f,
                        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                        std::numeric_limits<float>::min(), 1.0e20f, -1.0e20f};
uint32_t randomInput(Random& random) {
  switch (random.below(8)) {
    case 0:
    case 1:
      return static_cast<uint32_t>(random.next());
    case 2:
      return random.near(kEdges[random.below(sizeof kEdges / sizeof kEdges[0])]);
    case 3:
      return (random.below(2) ? 0xFF800000u : 0x7F800000u) | (1 + random.below(0x007FFFFF));  // NaN
    case 4:
      return random.below(2) ? random.below(0x00800000) : 0x80000000u | random.below(0x00800000);  // denormal or zero
    default:
      return random.uniform(-1.5, 1.5);
  }
}

// Curve and Squeeze samples: in range, at the thresholds of s, out of range,
// NaN, or any bits.
const float kSqueezeEdges[] = {-0.5f, -0.4f, -0.39999998f, 0.05f, 0.0500001f, -0.45f, 0.5f};
uint32_t randomControl(Random& random) {
  switch (random.below(6)) {
    case 0:
      return static_cast<uint32_t>(random.next());
    case 1:
      return random.near(kSqueezeEdges[random.below(sizeof kSqueezeEdges / sizeof kSqueezeEdges[0])]);
    case 2:
      return random.uniform(-0.5, -0.39);  // s up to about 0.11: the soft limit and its end
    case 3:
      return random.uniform(-2.0, 2.0);
    default:
      return random.uniform(-0.55, 0.55);
  }
}

struct KernelCase {
  CurveKernelId id;
  bool needsAvx2;
};
void PrintTo(const KernelCase& c, std::ostream* out) { *out << curveKernelName(c.id); }
const KernelCase kKernels[] = {{CurveKernelId::Sse2, false}, {CurveKernelId::Avx2, true}};

std::string nameOf(const testing::TestParamInfo<KernelCase>& info) { return curveKernelName(info.param.id); }

const char* regimeName(CurveRegime regime) {
  switch (regime) {
    case CurveRegime::Zero:
      return "zero";
    case CurveRegime::Soft:
      return "soft";
    case CurveRegime::Hard:
      return "hard";
    case CurveRegime::Floor:
      return "floor";
  }
  return "?";
}
constexpr CurveRegime kRegimes[] = {CurveRegime::Zero, CurveRegime::Soft, CurveRegime::Hard, CurveRegime::Floor};

// Bits as a hex word, for messages.
std::string hex(uint32_t bits) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(bits));
  return text;
}

class CurveKernelTest : public testing::TestWithParam<KernelCase> {
 protected:
  static constexpr int32_t kPad = 8;
  static constexpr int32_t kMaxLength = 1100;

  void SetUp() override {
    if (GetParam().needsAvx2 && !detectCpuSupport().avx2) GTEST_SKIP() << "this CPU or OS has no AVX2";
    kernel = curveKernelOf(GetParam().id);
    input.assign(kMaxLength + 2 * kPad, 0);
    expected.assign(input.size(), kGuardBits);
    actual.assign(input.size(), kGuardBits);
  }

  // Runs both curves over input[offset ...] and compares every sample and the
  // guards on both sides; false on the first difference (which is reported).
  bool compare(const CurveControls& controls, int32_t offset, int32_t length, const char* context) {
    expected.assign(expected.size(), kGuardBits);
    actual.assign(actual.size(), kGuardBits);
    const unsigned before = _mm_getcsr();
    plainCurve(controls, floats(input, offset), floats(expected, offset), length);
    kernel(controls, floats(input, offset), floats(actual, offset), length);
    if ((_mm_getcsr() & ~0x3Fu) != (before & ~0x3Fu)) {  // the controls, not the exception flags
      _mm_setcsr(before);
      ADD_FAILURE() << context << ": the kernel changed MXCSR's controls";
      return false;
    }
    for (size_t i = 0; i < actual.size(); ++i) {
      if (sameResult(expected[i], actual[i])) continue;
      const int64_t at = static_cast<int64_t>(i) - kPad - offset;
      ADD_FAILURE() << context << ": c " << controls.c << ", s " << controls.s << ", length " << length
                    << ", offset " << offset << ": sample " << at
                    << (at < 0 || at >= length ? " (outside the range)" : "") << ": input "
                    << hex(at >= 0 && at < length ? input[i] : 0) << ", plain " << hex(expected[i])
                    << ", kernel " << hex(actual[i]);
      return false;
    }
    return true;
  }

  static float* floats(std::vector<uint32_t>& v, int32_t offset) { return reinterpret_cast<float*>(v.data() + kPad + offset); }

  // Controls whose squeeze falls in the regime, drawn from random samples.
  static CurveControls controlsIn(CurveRegime regime, Random& random) {
    for (;;) {
      const CurveControls c = curveControls(std::bit_cast<float>(randomControl(random)),
                                            std::bit_cast<float>(randomControl(random)));
      if (curveRegime(c) == regime) return c;
    }
  }

  CurveKernel kernel = nullptr;
  std::vector<uint32_t> input, expected, actual;
};

TEST_P(CurveKernelTest, RandomInputsAndControlsInEveryRegime) {
  const int64_t perRegime = inputsPerRegime();
  for (CurveRegime regime : kRegimes) {
    Random random(0x5EED0000u + static_cast<uint64_t>(regime));
    int64_t done = 0;
    while (done < perRegime) {
      const CurveControls controls = controlsIn(regime, random);
      // Mostly lengths around the loop step and its tail, sometimes long ones.
      const int32_t length = random.below(8) == 0 ? static_cast<int32_t>(random.below(kMaxLength - 7))
                                                  : static_cast<int32_t>(random.below(68));
      const int32_t offset = static_cast<int32_t>(random.below(kPad));
      for (int32_t i = 0; i < length; ++i) input[kPad + offset + i] = randomInput(random);
      ASSERT_TRUE(compare(controls, offset, length, regimeName(regime)));
      done += length;
    }
    std::printf("%s: %lld inputs\n", regimeName(regime), static_cast<long long>(done));
  }
}

TEST_P(CurveKernelTest, EveryLengthUpTo67AtEveryOffset) {
  Random random(67);
  for (CurveRegime regime : kRegimes) {
    for (int32_t length = 0; length <= 67; ++length) {
      for (int32_t offset = 0; offset < kPad; ++offset) {
        const CurveControls controls = controlsIn(regime, random);
        for (int32_t i = 0; i < length; ++i) input[kPad + offset + i] = randomInput(random);
        ASSERT_TRUE(compare(controls, offset, length, regimeName(regime)));
      }
    }
  }
}

// Negative counts write nothing, like a count of 0.
TEST_P(CurveKernelTest, NegativeCountsWriteNothing) {
  const CurveControls controls = curveControls(0.0f, 0.0f);
  for (int32_t count : {-1, -16, std::numeric_limits<int32_t>::min()}) {
    ASSERT_TRUE(compare(controls, 3, count, "negative count"));
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CurveKernelTest, testing::ValuesIn(kKernels), nameOf);

}  // namespace
