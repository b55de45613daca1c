#include "demo/frequency_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kFrame = 2048;  // 23 Hz bins at 48 kHz, 43 ms
// Sidelobes far below the smallest level shown, so a strong harmonic's skirt
// is not read as fold-back beside it.
constexpr double kKaiserBeta = 20;
constexpr int kGuardBins = 8;  // beyond the window's main lobe
constexpr double kFloorDb = -200;

double besselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 200 && term > 1e-20 * sum; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

struct Window {
  std::vector<double> w;
  double sum = 0, squares = 0;
};

const Window& kaiser() {
  static const Window window = [] {
    Window k;
    for (int i = 0; i < kFrame; ++i) {
      const double r = 2.0 * i / (kFrame - 1) - 1;
      k.w.push_back(besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(kKaiserBeta));
      k.sum += k.w.back();
      k.squares += k.w.back() * k.w.back();
    }
    return k;
  }();
  return window;
}

// In place, radix 2, for frames of kFrame.
void fft(std::vector<std::complex<double>>& a) {
  static const std::vector<std::complex<double>> twiddles = [] {
    std::vector<std::complex<double>> t;
    for (int k = 0; k < kFrame / 2; ++k) t.push_back(std::polar(1.0, -2 * kPi * k / kFrame));
    return t;
  }();
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t stride = n / len;
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> t = twiddles[k * stride] * a[i + k + len / 2];
        a[i + k + len / 2] = a[i + k] - t;
        a[i + k] += t;
      }
  }
}

// |X|^2 of bins 0 ... kFrame / 2 of the windowed frame centred at `centre`;
// samples outside the sound count as silence.
std::vector<double> powerAround(const std::vector<float>& x, std::ptrdiff_t centre) {
  const Window& window = kaiser();
  std::vector<std::complex<double>> a(kFrame);
  const std::ptrdiff_t first = centre - kFrame / 2;
  for (std::ptrdiff_t i = 0; i < kFrame; ++i) {
    const std::ptrdiff_t at = first + i;
    if (at >= 0 && at < static_cast<std::ptrdiff_t>(x.size()))
      a[static_cast<size_t>(i)] = x[static_cast<size_t>(at)] * window.w[static_cast<size_t>(i)];
  }
  fft(a);
  std::vector<double> power(kFrame / 2 + 1);
  for (size_t b = 0; b < power.size(); ++b) power[b] = std::norm(a[b]);
  return power;
}

std::ptrdiff_t centreOf(int column, int columns, size_t frames) {
  return static_cast<std::ptrdiff_t>((2 * static_cast<double>(column) + 1) * static_cast<double>(frames) /
                                     (2 * columns));
}

// Bins of DC and of every harmonic below half the rate, over the span the
// sweep covers within the frame, widened by the window's reach.
std::vector<bool> harmonicBins(double fromHz, double toHz, double binHz, int bins) {
  std::vector<bool> taken(static_cast<size_t>(bins), false);
  const auto take = [&](double loHz, double hiHz) {
    const int lo = std::max(0, static_cast<int>(std::floor(loHz / binHz)) - kGuardBins);
    const int hi = std::min(bins - 1, static_cast<int>(std::ceil(hiHz / binHz)) + kGuardBins);
    for (int b = lo; b <= hi; ++b) taken[static_cast<size_t>(b)] = true;
  };
  take(0, 0);
  const double nyquist = binHz * (bins - 1);
  for (int k = 1; k * fromHz < nyquist; ++k) take(k * fromHz, std::min(k * toHz, nyquist));
  return taken;
}

double imageOf(double hz, int rate) {
  const double image = std::fmod(hz, rate);
  return image > rate / 2.0 ? rate - image : image;
}

// The lowest harmonic above half the rate whose image passes within the
// window's reach of `hz` while the sweep goes from `fromHz` to `toHz`: the
// low ones are the strong ones. Else the one whose image lies nearest.
int foldedHarmonicNear(double hz, double fromHz, double toHz, int rate, double reachHz) {
  int nearest = 0;
  double distance = 0;
  for (int k = 2; k <= 400; ++k) {
    if (k * toHz <= rate / 2.0) continue;
    const double a = imageOf(k * fromHz, rate), b = imageOf(k * toHz, rate);
    if (hz >= std::min(a, b) - reachHz && hz <= std::max(a, b) + reachHz) return k;
    const double d = std::min(std::fabs(a - hz), std::fabs(b - hz));
    if (nearest == 0 || d < distance) {
      nearest = k;
      distance = d;
    }
  }
  return nearest;
}

double dB(double powerRatio) { return powerRatio > 0 ? 10 * std::log10(powerRatio) : kFloorDb; }
}  // namespace

double sweep_signal::frequencyAt(double seconds) {
  return kFrom * std::exp(seconds / kSeconds * std::log(kTo / kFrom));
}

double sweep_signal::secondsAt(double hz) { return kSeconds * std::log(hz / kFrom) / std::log(kTo / kFrom); }

Spectrogram spectrogramOf(const std::vector<float>& sound, int rate, int columns) {
  Spectrogram s;
  s.columns = columns;
  s.bins = kFrame / 2 + 1;
  s.binHz = static_cast<double>(rate) / kFrame;
  s.columnSeconds = static_cast<double>(sound.size()) / rate / columns;
  // A sine of the sweep's amplitude peaks at (amplitude x window sum / 2)^2.
  const double reference = std::pow(sweep_signal::kAmplitude * kaiser().sum / 2, 2);
  for (int c = 0; c < columns; ++c)
    for (double p : powerAround(sound, centreOf(c, columns, sound.size())))
      s.levels.push_back(static_cast<float>(dB(p / reference)));
  return s;
}

FoldBack foldBackOf(const std::vector<float>& sound, int rate, double thresholdDb) {
  FoldBack f;
  const int bins = kFrame / 2 + 1;
  const double binHz = static_cast<double>(rate) / kFrame;
  // Parseval: a sine of amplitude A gives A^2 / 4 x kFrame x the window's
  // squares over the positive bins; its power is A^2 / 2.
  const double sinePower = sweep_signal::kAmplitude * sweep_signal::kAmplitude / 2;
  const double toPower = 2 / (kFrame * kaiser().squares);
  bool measuring = false;
  // One frame per 10 ms, each wholly inside the sound: its ends are no fold-back.
  for (size_t centre = kFrame / 2; centre + kFrame / 2 <= sound.size(); centre += static_cast<size_t>(rate / 100)) {
    const double from = sweep_signal::frequencyAt(static_cast<double>(centre - kFrame / 2) / rate);
    const double to = sweep_signal::frequencyAt(static_cast<double>(centre + kFrame / 2) / rate);
    const std::vector<bool> taken = harmonicBins(from, to, binHz, bins);
    const std::vector<double> power = powerAround(sound, static_cast<std::ptrdiff_t>(centre));
    double between = 0, strongest = -1;
    int free = 0, strongestBin = 0;
    for (int b = 0; b < bins; ++b) {
      if (taken[static_cast<size_t>(b)]) continue;
      ++free;
      between += power[static_cast<size_t>(b)];
      if (power[static_cast<size_t>(b)] > strongest) {
        strongest = power[static_cast<size_t>(b)];
        strongestBin = b;
      }
    }
    const double seconds = static_cast<double>(centre) / rate;
    if (!measuring && 2 * free >= bins) {
      measuring = true;
      f.measuredFromHz = sweep_signal::frequencyAt(seconds);
    }
    const double level = dB(between * toPower / sinePower);
    if (!f.startSeconds && level > thresholdDb) f.startSeconds = seconds;
    if (free > 0 && level > f.worstDb) {
      f.worstDb = level;
      f.worstSeconds = seconds;
      f.worstFoldedHz = strongestBin * binHz;
      f.worstHarmonic = foldedHarmonicNear(f.worstFoldedHz, from, to, rate, kGuardBins * binHz);
    }
  }
  return f;
}
