/*
 * Turns samples into figures along two paths. For a sound, levels come first, and the tone
 * analysis takes harmonics out of their power until only the folded rest is left. For a rendered
 * grid, each segment becomes one curve point, and the selectors then filter those points without
 * touching samples again. Nothing is kept between calls.
 */
#include "demo/analysis.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kNoOffset = 0.01;    // 0.1 V
constexpr double kUnity = 0.05;       // gain within 5 % of 1
constexpr double kFlat = 0.05;        // edge slope at most 5 % of the small-signal gain
constexpr double kRiseSlack = 1e-6;   // rounding of float samples

// Amplitude of the component at `cycles` per span (a DFT bin).
double amplitudeAt(const std::vector<float>& x, double cycles) {
  // A sine of amplitude A over whole cycles sums to A * N / 2, so scaling by 2 / N gives A back.
  // At 0 cycles it would give twice the DC.
  double re = 0, im = 0;
  const double w = 2 * kPi * cycles / static_cast<double>(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    re += x[i] * std::cos(w * static_cast<double>(i));
    im -= x[i] * std::sin(w * static_cast<double>(i));
  }
  return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}
}  // namespace

LevelFigures levelsOf(const std::vector<float>& samples) {
  LevelFigures f;
  double sum = 0, squares = 0;
  for (float s : samples) {
    f.peak = std::max(f.peak, std::fabs(static_cast<double>(s)));
    sum += s;
    squares += static_cast<double>(s) * s;
  }
  if (!samples.empty()) {
    f.dc = sum / static_cast<double>(samples.size());
    f.rms = std::sqrt(squares / static_cast<double>(samples.size()));
  }
  return f;
}

// Rounding can take the difference just below zero for a constant signal, and the square root
// would then be NaN.
double LevelFigures::acRms() const { return std::sqrt(std::max(0.0, rms * rms - dc * dc)); }

ToneFigures toneOf(const std::vector<float>& samples, int rate, int cyclesInSpan) {
  ToneFigures t;
  const LevelFigures levels = levelsOf(samples);
  t.dc = levels.dc;
  double rest = levels.rms * levels.rms - t.dc * t.dc;
  const double span = static_cast<double>(samples.size()) / rate;
  // Stops strictly below half the rate: 997 cycles in 1 s at 48 kHz give 24 harmonics, since the
  // 25th lies at 24925 Hz.
  for (int k = 1; 2.0 * k * cyclesInSpan / span < rate; ++k) {
    const double a = amplitudeAt(samples, static_cast<double>(k) * cyclesInSpan);
    t.harmonics.push_back(a);
    // A sine of amplitude a carries the power a * a / 2.
    rest -= a * a / 2;
  }
  t.foldedPower = std::max(rest, 0.0);
  return t;
}

std::vector<float> curve_grid::controlValues() {
  std::vector<float> v;
  // Counting in integers makes the middle value exactly 0 and the count 21. The grid's writer and
  // its reader both rely on this order.
  for (int i = -10; i <= 10; ++i) v.push_back(static_cast<float>(i * 0.05));
  return v;
}

CurvePoint measureSegment(const float* out, float curve, float squeeze) {
  using namespace curve_grid;
  CurvePoint p;
  p.curve = curve;
  p.squeeze = squeeze;
  // Central difference over two steps: a rise of 0.005 between the neighbours is a slope of 1.
  const auto slope = [&](int i) { return (out[i + 1] - out[i - 1]) / (2 * kStep); };
  p.offset = out[kZero];
  p.gain = slope(kZero);
  p.edgeSlope = std::min(slope(kZero + kEdge), slope(kZero - kEdge));
  p.monotone = true;
  // Negated so that a NaN also fails.
  for (int i = kZero - kEdge; i < kZero + kEdge; ++i)
    if (!(out[i + 1] >= out[i] - kRiseSlack)) p.monotone = false;
  return p;
}

std::optional<CurvePoint> gentlestSoftClip(const std::vector<CurvePoint>& points) {
  std::optional<CurvePoint> best;
  for (const CurvePoint& p : points) {
    // A positive gain keeps out a dead curve, whose zero slopes would pass the flatness test.
    const bool clips = std::fabs(p.offset) < kNoOffset && p.gain > 0 && p.monotone &&
                       std::fabs(p.edgeSlope) <= kFlat * p.gain;
    // On equal gains the earlier point stays.
    if (clips && (!best || p.gain < best->gain)) best = p;
  }
  return best;
}

bool isUnityGain(const CurvePoint& p) { return std::fabs(p.offset) < kNoOffset && std::fabs(p.gain - 1) <= kUnity; }

std::vector<CurvePoint> unityGain(const std::vector<CurvePoint>& points) {
  std::vector<CurvePoint> out;
  for (const CurvePoint& p : points)
    if (isUnityGain(p)) out.push_back(p);
  return out;
}
