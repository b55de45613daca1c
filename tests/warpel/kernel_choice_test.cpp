// Which kernel a part installs: chosen at open from the CPU and
// WARPEL_KERNEL, and installed as the curve of both routines.
#include "modules/warpel/curve_kernels.h"
#include "tests/support/scoped_environment.h"
#include "tests/warpel/warpel_fixture.h"

namespace {

// WARPEL_KERNEL set (null: unset) for one scope.
class ScopedKernelVariable : public ScopedEnvironment {
 public:
  explicit ScopedKernelVariable(const char* value) : ScopedEnvironment(kCurveKernelVariable, value) {}
};

constexpr CpuSupport kAll{true, true};
constexpr CpuSupport kSse2Only{true, false};
constexpr CpuSupport kNone{false, false};

TEST(KernelChoiceTest, FastestSupportedUnlessForcedAndNeverOneTheCpuLacks) {
  struct Row {
    const char* name;
    const char* request;
    CpuSupport cpu;
    CurveKernelId expected;
  };
  const Row rows[] = {
      {"unset, all", nullptr, kAll, CurveKernelId::Avx2},
      {"unset, SSE2 only", nullptr, kSse2Only, CurveKernelId::Sse2},
      {"unset, neither", nullptr, kNone, CurveKernelId::Plain},
      {"empty", "", kAll, CurveKernelId::Avx2},
      {"plain forced", "plain", kAll, CurveKernelId::Plain},
      {"sse2 forced", "sse2", kAll, CurveKernelId::Sse2},
      {"avx2 forced", "avx2", kAll, CurveKernelId::Avx2},
      {"avx2 without AVX2", "avx2", kSse2Only, CurveKernelId::Sse2},
      {"avx2 without either", "avx2", kNone, CurveKernelId::Plain},
      {"sse2 without SSE2", "sse2", kNone, CurveKernelId::Plain},
      {"AVX2 without SSE2", "avx2", CpuSupport{false, true}, CurveKernelId::Plain},
      {"unknown name", "avx512", kAll, CurveKernelId::Avx2},
      {"unknown name, SSE2 only", "avx512", kSse2Only, CurveKernelId::Sse2},
      {"names are lower case", "SSE2", kAll, CurveKernelId::Avx2},
      {"no trailing text", "sse2 ", kAll, CurveKernelId::Avx2},
  };
  for (const Row& row : rows) EXPECT_EQ(chooseCurveKernel(row.request, row.cpu), row.expected) << row.name;
}

TEST(KernelChoiceTest, NamesRoundTrip) {
  for (CurveKernelId id : {CurveKernelId::Plain, CurveKernelId::Sse2, CurveKernelId::Avx2}) {
    EXPECT_EQ(chooseCurveKernel(curveKernelName(id), kAll), id) << curveKernelName(id);
  }
}

class ForcedKernelTest : public WarpelTest {};

// Each request through a real open: the streaming routine with that kernel's
// curve, then the static one after Wake goes static, both shaping like the
// plain curve.
TEST_F(ForcedKernelTest, OpenInstallsTheKernelInBothRoutines) {
  for (const char* request : {"plain", "sse2", "avx2", "unknown"}) {
    const CurveKernelId expected = chooseCurveKernel(request, detectCpuSupport());
    ScopedKernelVariable variable(request);
    AudioPlugRecord* r = opened();
    ASSERT_EQ(part(r).curveKernel(), expected) << request;
    EXPECT_EQ(r->process, WarpelAudio::streamingFunction(expected).routine) << request;

    // Controls in the soft regime at the first sample, a ramp through every path.
    buffers[kCurve][3] = 0.2f;
    buffers[kSqueeze][3] = -0.45f;
    for (int32_t i = 0; i < 61; ++i) buffers[kInput][3 + i] = -1.2f + 0.04f * static_cast<float>(i);
    std::vector<float> want(61);
    plainCurve(curveControls(0.2f, -0.45f), &buffers[kInput][3], want.data(), 61);

    process(r, 3, 61);
    for (int32_t i = 0; i < 61; ++i) EXPECT_EQ(bitsOf(buffers[kOutput][3 + i]), bitsOf(want[i])) << request << ", sample " << i;

    fillOutput(kGuard);
    sendStatus(r, kInput, static_cast<int32_t>(PinStatus::Streaming));  // Wake holds 0: static routine
    EXPECT_EQ(r->process, WarpelAudio::staticFunction(expected).routine) << request;
    process(r, 3, 61);
    for (int32_t i = 0; i < 61; ++i) EXPECT_EQ(bitsOf(buffers[kOutput][3 + i]), bitsOf(want[i])) << request << ", static, sample " << i;
  }
}

TEST_F(ForcedKernelTest, TheVariableIsReadAtOpenOnly) {
  AudioPlugRecord* r = nullptr;
  {
    ScopedKernelVariable variable("plain");
    r = opened();
  }
  ScopedKernelVariable variable("sse2");
  sendStatus(r, kWake, static_cast<int32_t>(PinStatus::Streaming));
  EXPECT_EQ(part(r).curveKernel(), CurveKernelId::Plain);
  EXPECT_EQ(r->process, WarpelAudio::streamingFunction(CurveKernelId::Plain).routine);
}

}  // namespace
