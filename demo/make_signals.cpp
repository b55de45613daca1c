// Writes the demo's input signals as 32-bit float WAVs:
//   sweep.wav  5 s logarithmic sine sweep, 20 Hz to 20 kHz, amplitude 0.5, 48 kHz
//   ramp.wav   5 s straight ramp from -0.5 up towards 0.5 (0.02 a tenth of a second), 48 kHz
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/media/sound_file.h"

namespace {
constexpr int kRate = 48000;
constexpr double kSeconds = 5.0;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> sweep(double from, double to, double amplitude) {
  const int frames = static_cast<int>(kRate * kSeconds);
  const double growth = std::log(to / from);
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
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_signals DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (const auto& [name, samples] : {std::pair{"sweep.wav", sweep(20, 20000, 0.5)}, std::pair{"ramp.wav", ramp(-0.5, 0.5)}}) {
    const std::string why = writeFloatWav(dir + "/" + name, kRate, {samples});
    if (!why.empty()) {
      std::fprintf(stderr, "make_signals: cannot write %s/%s: %s\n", dir.c_str(), name, why.c_str());
      return 1;
    }
  }
  return 0;
}
