#include "demo/frequency_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace frequency_analysis_test {
namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;

// The demo's sweep through a curve, sample by sample, with nothing to stop
// its harmonics above 24 kHz from folding back.
std::vector<float> sweepThrough(const std::function<double(double)>& curve) {
  using namespace sweep_signal;
  const double growth = std::log(kTo / kFrom);
  std::vector<float> out(static_cast<size_t>(kRate * kSeconds));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double phase = 2 * kPi * kFrom * kSeconds / growth * (std::exp(t / kSeconds * growth) - 1);
    out[i] = static_cast<float>(curve(kAmplitude * std::sin(phase)));
  }
  return out;
}

struct FoldCase {
  std::string name;
  std::function<double(double)> curve;
  std::optional<double> startHz;  // where the sweep's harmonic first crosses 24 kHz
  double worstDb;                 // that harmonic's level against the sweep
  int harmonic;
};

// 4x^3 of a 0.5 sine is 0.375 of it and a third harmonic of 0.125 (-12 dB);
// 2x^2 is a DC of 0.25 and a second harmonic of 0.25 (-6 dB).
TEST(FoldBack, FindsWhereAHarmonicFoldsBackItsLevelAndWhichItIs) {
  const std::vector<FoldCase> cases = {
      {"the sweep itself", [](double x) { return x; }, std::nullopt, -100, 0},
      {"an offset is no fold", [](double x) { return x + 0.3; }, std::nullopt, -100, 0},
      {"a third harmonic", [](double x) { return 4 * x * x * x; }, 8000, 20 * std::log10(0.125 / 0.5), 3},
      {"a second harmonic on a DC", [](double x) { return 2 * x * x; }, 12000, 20 * std::log10(0.25 / 0.5), 2},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FoldBack f = foldBackOf(sweepThrough(c.curve), kRate, -60);
    if (!c.startHz) {
      EXPECT_FALSE(f.startSeconds.has_value());
      EXPECT_LT(f.worstDb, c.worstDb);
      continue;
    }
    ASSERT_TRUE(f.startSeconds.has_value());
    // Within a frame (43 ms) and the guard about each harmonic.
    EXPECT_NEAR(*f.startSeconds, sweep_signal::secondsAt(*c.startHz), 0.05);
    EXPECT_NEAR(f.worstDb, c.worstDb, 0.5);
    EXPECT_EQ(f.worstHarmonic, c.harmonic);
  }
}

// A full-wave rectifier has every even harmonic, falling as 1 / k^2: near
// any line some high harmonic's image passes, but the strong one is H2.
TEST(FoldBack, NamesTheLowHarmonicAmongManyThatFold) {
  const FoldBack f = foldBackOf(sweepThrough([](double x) { return std::fabs(x); }), kRate, -60);
  ASSERT_TRUE(f.startSeconds.has_value());
  EXPECT_GT(f.worstSeconds, sweep_signal::secondsAt(12000));
  EXPECT_EQ(f.worstHarmonic, 2);
}

TEST(Spectrogram, ASineOfTheSweepsAmplitudeShowsAt0DbInItsBin) {
  std::vector<float> tone(kRate);
  const double hz = 3000;  // a whole bin of 48000 / 2048 Hz: 128
  for (int i = 0; i < kRate; ++i)
    tone[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * kPi * hz * i / kRate));
  const Spectrogram s = spectrogramOf(tone, kRate, 10);
  ASSERT_EQ(s.columns, 10);
  const int bin = static_cast<int>(hz / s.binHz);
  EXPECT_NEAR(s.at(5, bin), 0, 0.01);
  EXPECT_LT(s.at(5, bin + 20), -120);
  EXPECT_LT(s.at(5, 0), -120);
}
}  // namespace
}  // namespace frequency_analysis_test
