/*
 * Checks the analysis figures against signals and curves whose results can be worked out by hand.
 * The level and tone tests use tiny arrays or one second of summed sines; the curve tests sample
 * known polynomials over the grid, measure each as a point and search those points for soft clips
 * and unity gains.
 */
#include "demo/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;

struct Component {
  double hz, amplitude;
};

// One second of samples, so a component at a whole number of hertz completes whole cycles. The sum
// stays in double and is rounded to float once.
std::vector<float> mix(double dc, const std::vector<Component>& parts) {
  std::vector<float> x(kRate);
  for (int i = 0; i < kRate; ++i) {
    double v = dc;
    for (const Component& c : parts) v += c.amplitude * std::sin(2 * kPi * c.hz * i / kRate);
    x[static_cast<size_t>(i)] = static_cast<float>(v);
  }
  return x;
}

// The squares sum to 0.25 + 1 + 0.25 + 0 = 1.5 over four samples. The values sum to 0, so both RMS
// figures agree, and the peak comes from the negative sample's magnitude.
TEST(Levels, PeakRmsAndDcOfASmallFixture) {
  const LevelFigures f = levelsOf({0.5f, -1.0f, 0.5f, 0.0f});
  EXPECT_DOUBLE_EQ(f.peak, 1.0);
  EXPECT_DOUBLE_EQ(f.dc, 0.0);
  EXPECT_DOUBLE_EQ(f.rms, std::sqrt(1.5 / 4));
  EXPECT_DOUBLE_EQ(f.acRms(), f.rms);
}

// 0.2 of DC under a square of 0.1: the level without DC is the square's alone.
TEST(Levels, TheRmsWithoutDcLeavesTheOffsetOut) {
  // The mean square is (0.09 + 0.01) / 2 = 0.05; less 0.2 squared that leaves 0.01, whose root is
  // 0.1.
  const LevelFigures f = levelsOf({0.3f, 0.1f, 0.3f, 0.1f});
  EXPECT_NEAR(f.dc, 0.2, 1e-7);
  EXPECT_NEAR(f.acRms(), 0.1, 1e-6);
}

// Harmonics are amplitudes, but folded is a power: a sine of amplitude 0.1 gives 0.1 * 0.1 / 2 =
// 0.005.
struct ToneCase {
  std::string name;
  double dc;
  std::vector<Component> parts;
  std::vector<double> harmonics;  // the first three
  double folded;                  // power
};

// A component that is no harmonic below 24 kHz stands for one folded back:
// 25 x 997 Hz seen at 48 kHz lands on 48000 - 24925 = 23075 Hz.
TEST(Tone, HarmonicsDcAndFoldingEachInTheirOwnFigure) {
  const std::vector<ToneCase> cases = {
      {"a pure tone", 0, {{997, 0.5}}, {0.5, 0, 0}, 0},
      {"a third harmonic on an offset", 0.2, {{997, 0.4}, {3 * 997, 0.1}}, {0.4, 0, 0.1}, 0},
      {"a harmonic folded back", 0, {{997, 0.4}, {23075, 0.1}}, {0.4, 0, 0}, 0.1 * 0.1 / 2},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ToneFigures t = toneOf(mix(c.dc, c.parts), kRate, 997);
    // Ends the test on a mismatch, since the loop below indexes the harmonics.
    ASSERT_EQ(t.harmonics.size(), 24u);  // 24 x 997 Hz is the last below 24 kHz
    for (size_t k = 0; k < c.harmonics.size(); ++k) EXPECT_NEAR(t.harmonics[k], c.harmonics[k], 1e-6) << "H" << k + 1;
    EXPECT_NEAR(t.dc, c.dc, 1e-6);
    EXPECT_NEAR(t.foldedPower, c.folded, 1e-6);
  }
}

// One segment of a grid as the render would give it, from a curve in samples.
std::vector<float> segment(const std::function<double(double)>& f) {
  std::vector<float> out;
  for (int i = 0; i < curve_grid::kSegment; ++i) out.push_back(static_cast<float>(f(curve_grid::inputAt(i))));
  return out;
}

struct NamedCurve {
  std::string name;
  std::function<double(double)> f;
};

// Each curve's label is its index over ten (0, 0.1, 0.2), which tells the points apart in the
// searches. The temporary segment lives until the measuring call returns.
std::vector<CurvePoint> measured(const std::vector<NamedCurve>& curves) {
  std::vector<CurvePoint> points;
  for (size_t i = 0; i < curves.size(); ++i)
    points.push_back(measureSegment(segment(curves[i].f).data(), static_cast<float>(i) / 10, 0));
  return points;
}

// Curves in samples, as the input +-0.5 (5 V) sees them.
const NamedCurve kLine{"line", [](double x) { return x; }};
// The slope 2 - 12 x x crosses zero near 0.41 and is -1 at 0.5.
const NamedCurve kFolding{"gain 2, folding back before 5 V", [](double x) { return 2 * x - 4 * x * x * x; }};
// The slope 1.5 - 6 x x reaches 0 at 0.5, where the output is 0.75 - 0.25 = 0.5.
const NamedCurve kClipOneAndAHalf{"gain 1.5, flat at 5 V", [](double x) { return 1.5 * x - 2 * x * x * x; }};
// The slope 1 - 4 x x also reaches 0 at 0.5, with the output at 1/3.
const NamedCurve kClipUnity{"gain 1, flat at 5 V", [](double x) { return x - 4.0 / 3 * x * x * x; }};
const NamedCurve kOffsetClip{"gain 1.5, flat at 5 V, offset 0.1 V",
                             [](double x) { return 1.5 * x - 2 * x * x * x + 0.02; }};

TEST(CurveSearch, MeasuresGainOffsetEdgeSlopeAndRise) {
  const std::vector<CurvePoint> p = measured({kLine, kFolding, kOffsetClip});
  EXPECT_NEAR(p[0].gain, 1, 1e-4);
  EXPECT_NEAR(p[0].edgeSlope, 1, 1e-4);
  EXPECT_TRUE(p[0].monotone);
  EXPECT_NEAR(p[1].gain, 2, 1e-4);
  EXPECT_NEAR(p[1].edgeSlope, -1, 1e-3);
  EXPECT_FALSE(p[1].monotone);
  EXPECT_NEAR(p[2].offset, 0.02, 1e-6);
}

struct SearchCase {
  std::string name;
  std::vector<NamedCurve> curves;
  int softClip;  // index of the gentlest soft clip, -1 for none
  std::vector<int> unity;
};

// The last case lists the steeper clip first, so a search that took the first clip it met would
// fail.
TEST(CurveSearch, FindsTheGentlestSoftClipAndTheUnityGains) {
  const std::vector<SearchCase> cases = {
      {"only a line and a fold", {kLine, kFolding}, -1, {0}},
      {"an offset keeps a clip out", {kOffsetClip, kLine}, -1, {1}},
      {"a clip above unity", {kFolding, kClipOneAndAHalf, kLine}, 1, {2}},
      {"the unity clip before the steeper one", {kClipOneAndAHalf, kClipUnity, kLine}, 1, {1, 2}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CurvePoint> points = measured(c.curves);
    const auto clip = gentlestSoftClip(points);
    if (c.softClip < 0) {
      EXPECT_FALSE(clip.has_value());
    } else {
      ASSERT_TRUE(clip.has_value());
      EXPECT_EQ(clip->curve, points[static_cast<size_t>(c.softClip)].curve);
    }
    // Labels can be compared exactly, as both lists copy them from the same points; order and
    // length count too.
    std::vector<float> unity;
    for (const CurvePoint& p : unityGain(points)) unity.push_back(p.curve);
    std::vector<float> expected;
    for (int i : c.unity) expected.push_back(points[static_cast<size_t>(i)].curve);
    EXPECT_EQ(unity, expected);
  }
}
}  // namespace
