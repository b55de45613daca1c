// Writes the demo's input signals as 32-bit float WAVs:
//   sweep.wav  5 s logarithmic sine sweep, 20 Hz to 20 kHz, amplitude 0.5, 48 kHz
//   ramp.wav   5 s straight ramp from -0.5 up towards 0.5 (0.02 a tenth of a second), 48 kHz
//   tone.wav   1 s sine of 997 Hz, amplitude 0.5: a whole number of cycles, for measuring harmonics
//   chord.wav  4 s plucked A minor chord, strummed, peak 0.5
//   gate.wav   5 s gate train for a module that samples or triggers: 8 a second,
//              each 0.5 for 1500 samples (31.25 ms) and 0 between, the first rising at 3000
//   grid-input.wav, grid-curve.wav, grid-squeeze.wav  the curve search's ramps and settings
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/analysis.h"
#include "demo/frequency_analysis.h"
#include "host/media/sound_file.h"

namespace {
constexpr int kRate = 48000;
constexpr double kSeconds = sweep_signal::kSeconds;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> sweep() {
  const int frames = static_cast<int>(kRate * kSeconds);
  const double from = sweep_signal::kFrom, amplitude = sweep_signal::kAmplitude;
  const double growth = std::log(sweep_signal::kTo / sweep_signal::kFrom);
  std::vector<float> out(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The phase whose derivative rises exponentially from `from` to `to` Hz.
    const double phase = 2 * kPi * from * kSeconds / growth * (std::exp(t / kSeconds * growth) - 1);
    out[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(phase));
  }
  return out;
}

std::vector<float> ramp(double from, double to) {
  const int frames = static_cast<int>(kRate * kSeconds);
  std::vector<float> out(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) out[static_cast<size_t>(i)] = static_cast<float>(from + (to - from) * i / frames);
  return out;
}
std::vector<float> tone(double hz, double amplitude) {
  std::vector<float> out(kRate);
  for (int i = 0; i < kRate; ++i) out[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / kRate));
  return out;
}

// Every level exactly 0 or `high`, so a module sees each edge at one sample.
std::vector<float> gate(int period, int width, float high) {
  const int frames = static_cast<int>(kRate * kSeconds);
  std::vector<float> out(static_cast<size_t>(frames), 0.0f);
  for (int start = period / 2; start < frames; start += period)
    std::fill_n(out.begin() + start, std::min(width, frames - start), high);
  return out;
}

// Each string a few decaying harmonics, the higher ones dying sooner, as a plucked string does.
std::vector<float> chord(double peak) {
  const double strings[] = {110.0, 164.81, 220.0, 261.63, 329.63};
  const int frames = 4 * kRate;
  std::vector<double> mix(static_cast<size_t>(frames));
  for (size_t n = 0; n < std::size(strings); ++n) {
    const int start = static_cast<int>(n) * kRate * 40 / 1000;
    for (int i = start; i < frames; ++i) {
      const double t = static_cast<double>(i - start) / kRate;
      for (int h = 1; h <= 6; ++h)
        mix[static_cast<size_t>(i)] += std::sin(2 * kPi * strings[n] * h * t) * std::exp(-t * (0.8 + 0.9 * h)) / h;
    }
  }
  double top = 0;
  for (double v : mix) top = std::max(top, std::fabs(v));
  std::vector<float> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) out[i] = static_cast<float>(mix[i] * peak / top);
  return out;
}

struct Grid {
  std::vector<float> input, curve, squeeze;
};

// Every combination of the control values, one segment each, Squeeze outermost.
Grid grid() {
  Grid g;
  const std::vector<float> values = curve_grid::controlValues();
  for (float squeeze : values)
    for (float curve : values)
      for (int i = 0; i < curve_grid::kSegment; ++i) {
        g.input.push_back(curve_grid::inputAt(i));
        g.curve.push_back(curve);
        g.squeeze.push_back(squeeze);
      }
  return g;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_signals DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Grid g = grid();
  const std::pair<const char*, std::vector<float>> signals[] = {
      {"sweep.wav", sweep()}, {"ramp.wav", ramp(-0.5, 0.5)},    {"tone.wav", tone(997, 0.5)},
      {"chord.wav", chord(0.5)},            {"grid-input.wav", g.input},      {"grid-curve.wav", g.curve},
      {"grid-squeeze.wav", g.squeeze},      {"gate.wav", gate(kRate / 8, 1500, 0.5f)}};
  for (const auto& [name, samples] : signals) {
    const std::string why = writeFloatWav(dir + "/" + name, kRate, {samples});
    if (!why.empty()) {
      std::fprintf(stderr, "make_signals: cannot write %s/%s: %s\n", dir.c_str(), name, why.c_str());
      return 1;
    }
  }
  return 0;
}
