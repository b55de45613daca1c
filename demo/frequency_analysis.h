#pragma once
// What a sweep through a curve holds over time: a spectrogram to look at, and
// the harmonics folded back at the sampling rate (aliasing) measured from it.
// Levels are in dB against a sine of the sweep's own amplitude.
#include <optional>
#include <vector>

// The demo's input sweep: one law for the signal and for what is measured of it.
namespace sweep_signal {
constexpr double kFrom = 20, kTo = 20000;  // Hz
constexpr double kSeconds = 5;
constexpr double kAmplitude = 0.5;  // 5 V
double frequencyAt(double seconds);
double secondsAt(double hz);
}  // namespace sweep_signal

struct Spectrogram {
  int columns = 0, bins = 0;  // bins from 0 Hz to half the rate
  double binHz = 0, columnSeconds = 0;
  std::vector<float> levels;  // dB, column after column
  float at(int column, int bin) const { return levels[static_cast<size_t>(column) * bins + bin]; }
};
// `columns` frames evenly over the sound, each centred in its own span.
Spectrogram spectrogramOf(const std::vector<float>& sound, int rate, int columns);

struct FoldBack {
  // Power between the harmonics below half the rate, away from DC, in the
  // worst frame: what a memoryless curve puts there is harmonics folded back.
  double worstDb = -999, worstSeconds = 0;
  int worstHarmonic = 0;  // the folded harmonic nearest the strongest of it
  double worstFoldedHz = 0;
  std::optional<double> startSeconds;  // the first frame above the threshold
  double measuredFromHz = 0;           // where the harmonics leave room to measure between them
};
// `sound` is the sweep of sweep_signal through a curve.
FoldBack foldBackOf(const std::vector<float>& sound, int rate, double thresholdDb);
