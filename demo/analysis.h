#pragma once
// What the demo says about a sound or a curve comes from these figures, so a
// name cannot promise what the sound does not do.
#include <optional>
#include <string>
#include <vector>


struct LevelFigures {
  double peak = 0, rms = 0, dc = 0;  // samples
  double acRms() const;              // the RMS without DC
};
LevelFigures levelsOf(const std::vector<float>& samples);

// A tone of a whole number of cycles in the analysed span, so every harmonic
// and every folded component falls on a bin of its own.
struct ToneFigures {
  std::vector<double> harmonics;  // amplitude of harmonic 1, 2, ... below half the rate
  double dc = 0;
  // Power of all that is neither DC nor a harmonic below half the rate:
  // harmonics above it folded back (aliasing).
  double foldedPower = 0;
};
ToneFigures toneOf(const std::vector<float>& samples, int rate, int cyclesInSpan);

// One setting of the controls and how the curve measured at it behaves.
struct CurvePoint {
  float curve = 0, squeeze = 0;  // samples
  double offset = 0;             // output at input 0
  double gain = 0;               // slope at input 0
  double edgeSlope = 0;          // the smaller slope at input +-0.5 (5 V)
  bool monotone = false;         // rising from -0.5 to +0.5
};

// The grid fed to a curve search: segment i holds setting i and an input
// ramp from -kSpan in steps of kStep; a segment is a whole number of blocks.
namespace curve_grid {
constexpr int kSegment = 512;
constexpr int kZero = 256;  // index of input 0 within a segment
constexpr double kStep = 0.0025;
constexpr int kEdge = 200;  // steps from 0 to 0.5
std::vector<float> controlValues();  // -0.5 ... 0.5 in steps of 0.05
inline float inputAt(int i) { return static_cast<float>((i - kZero) * kStep); }
}  // namespace curve_grid

// Reads back one segment of a rendered grid.
CurvePoint measureSegment(const float* out, float curve, float squeeze);

// A soft clip: no offset, rising over +-5 V, flat at +-5 V. Among those the
// one of the smallest small-signal gain, which is unity only if the curve has
// a soft clip at unity gain.
std::optional<CurvePoint> gentlestSoftClip(const std::vector<CurvePoint>& points);
// Unity small-signal gain (within 5 %) and no offset.
bool isUnityGain(const CurvePoint& point);
std::vector<CurvePoint> unityGain(const std::vector<CurvePoint>& points);
