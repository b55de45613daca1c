// The demo's measurements and pictures, from the sounds modhost rendered:
//   measure figures SOUND.wav INPUT.wav [TONE_OUT.wav TONE_IN.wav]
//       levels against the input; with a tone, SOUND is a sweep render: the
//       tone's harmonics and folding, and the folding over the whole sweep
//   measure search GRID_OUT.wav PICK.txt     the soft clips in a rendered curve grid
//   measure sweep-plot SOUND.wav INPUT.wav TITLE OUT.svg     (SOUND = INPUT: the input alone)
//   measure spectrogram SOUND.wav TITLE OUT.svg
//   measure outline-plot SOUND.wav INPUT.wav TITLE OUT.svg   (SOUND = INPUT: the input alone)
//   measure values-plot RAMP.wav VALUES.csv OUT.svg
// Figures people read are in volts: a host feeds volts / 10 as the sample.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "demo/analysis.h"
#include "host/text/volts.h"
#include "demo/demo_files.h"
#include "demo/pictures.h"
#include "demo/sonogram_svg.h"
#include "demo/frequency_analysis.h"
#include "host/text/format.h"

namespace {
constexpr int kToneCycles = 997;             // tone.wav: 997 Hz over 1 s
constexpr double kDcWorthSaying = 0.01;      // 0.1 V
constexpr double kDcHeavy = 0.1;             // 1 V
constexpr double kLouderWorthSaying = 1.0;   // dB
constexpr double kFoldingWorthSaying = -60;  // dB against the input's fundamental

double dB(double ratio) { return 20 * std::log10(ratio); }
// Two decimals, and no "-0.00" for what rounds to zero.
std::string twoDecimals(double v) { return fmt::format("{:.2f}", std::fabs(v) < 0.005 ? 0.0 : v); }
std::string inVolts(double sample) { return twoDecimals(sample * volts::kPerSample) + " V"; }
// As short as the float of the setting allows: the sample 0.15 is 1.5 V, not 1.5000000596 V.
std::string settingVolts(float sample) { return formatFloat(static_cast<float>(sample * volts::kPerSample)); }
std::string decibels(double value) {
  if (!std::isfinite(value) || value < -120) return "below -120 dB";
  return fmt::format("{:+.1f} dB", value + 0.0);
}

const char* const kHarmonicNames[] = {"the tone itself", "an octave up", "an octave and a fifth", "two octaves",
                                      "two octaves and a major third"};

// The tone's first five harmonics (n times its frequency), in words.
std::string harmonicsText(const ToneFigures& t, double fundamental) {
  std::string text =
      fmt::format("harmonics of a {} Hz tone at 5 V through it, each against the input tone:", kToneCycles);
  for (size_t k = 0; k < std::size(kHarmonicNames) && k < t.harmonics.size(); ++k)
    text += fmt::format("{} H{} ({} Hz, {}) {}", k ? "," : "", k + 1, (k + 1) * kToneCycles, kHarmonicNames[k],
                        decibels(dB(t.harmonics[k] / fundamental)));
  return text + "\n";
}

std::string foldBackText(const FoldBack& f) {
  std::string text = fmt::format(
      "aliasing over the whole sweep (the power between its harmonics, folded back from above 24 kHz, against the "
      "input; below {} Hz the harmonics cover most of the band, so less of it is seen): ",
      std::lround(f.measuredFromHz));
  const auto when = [](double seconds) {
    return fmt::format("{} s (sweep at {} Hz)", formatFixed(seconds, 2),
                       std::lround(sweep_signal::frequencyAt(seconds)));
  };
  if (!f.startSeconds)
    return text + "never above " + decibels(kFoldingWorthSaying) + ", at worst " + decibels(f.worstDb) + "\n";
  return text + fmt::format("from {} above {}; worst {} at {}, its strongest line H{} folded back to {} Hz\n",
                            when(*f.startSeconds), decibels(kFoldingWorthSaying), decibels(f.worstDb),
                            when(f.worstSeconds), f.worstHarmonic, std::lround(f.worstFoldedHz));
}

// Lines of "figure: value", then "note: ..." for what the name and the
// description must not hide. Levels leave out DC, which is given apart: a
// constant offset is no louder to the ear, but it reaches the speakers.
int figures(const std::vector<std::string>& args) {
  std::vector<float> out, in;
  int rate = 0, inRate = 0;
  if (!readFirstChannel(args[0], out, rate) || !readFirstChannel(args[1], in, inRate)) return 1;
  const LevelFigures o = levelsOf(out), i = levelsOf(in);
  const double louder = dB(o.acRms() / i.acRms());
  std::string text = "peak: " + inVolts(o.peak) + " (input " + inVolts(i.peak) + ")\n";
  text += "RMS without DC: " + inVolts(o.acRms()) + " (input " + inVolts(i.acRms()) + ", " + decibels(louder) + ")\n";
  text += "DC: " + inVolts(o.dc) + " (input " + inVolts(i.dc) + ")\n";
  std::vector<std::string> notes;
  if (std::fabs(o.dc) >= kDcHeavy)
    notes.push_back("DC-heavy: " + inVolts(o.dc) + " of DC, which a DC blocker must take out before the speakers");
  else if (std::fabs(o.dc) > kDcWorthSaying)
    notes.push_back("a DC offset of " + inVolts(o.dc));
  if (louder > kLouderWorthSaying) notes.push_back(fmt::format("louder than its input: RMS {}", decibels(louder)));
  if (args.size() == 4) {
    std::vector<float> toneOut, toneIn;
    if (!readFirstChannel(args[2], toneOut, rate) || !readFirstChannel(args[3], toneIn, inRate)) return 1;
    const ToneFigures t = toneOf(toneOut, rate, kToneCycles), ref = toneOf(toneIn, inRate, kToneCycles);
    const double fundamental = ref.harmonics.at(0);
    text += harmonicsText(t, fundamental);
    const double folded = 10 * std::log10(t.foldedPower / (fundamental * fundamental / 2));
    text += "aliasing on that tone (harmonics above 24 kHz folded back): " + decibels(folded) + "\n";
    const FoldBack f = foldBackOf(out, rate, kFoldingWorthSaying);
    text += foldBackText(f);
    if (f.startSeconds)
      notes.push_back(fmt::format("aliasing: harmonics above 24 kHz fold back into the sweep from {} s, at worst {}",
                                  formatFixed(*f.startSeconds, 2), decibels(f.worstDb)));
  }
  for (const std::string& n : notes) text += "note: " + n + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

std::string settingText(const CurvePoint& p) {
  return fmt::format("Curve {} V, Squeeze {} V", settingVolts(p.curve), settingVolts(p.squeeze));
}

std::string pointText(const CurvePoint& p) {
  return fmt::format("{}: gain {}, offset {}, slope at 5 V {}", settingText(p), twoDecimals(p.gain), inVolts(p.offset),
                     twoDecimals(p.edgeSlope));
}

// Prints what was found; writes the gentlest soft clip's setting to PICK as
// render takes it ("-2.5V -5V"), or "none".
int search(const std::vector<std::string>& args) {
  std::vector<float> out;
  int rate = 0;
  if (!readFirstChannel(args[0], out, rate)) return 1;
  const std::vector<float> values = curve_grid::controlValues();
  if (out.size() != values.size() * values.size() * curve_grid::kSegment) {
    std::fprintf(stderr, "measure: %s is not a rendered curve grid\n", args[0].c_str());
    return 1;
  }
  std::vector<CurvePoint> points;
  size_t at = 0;
  for (float squeeze : values)
    for (float curve : values) {
      points.push_back(measureSegment(out.data() + at, curve, squeeze));
      at += curve_grid::kSegment;
    }
  const auto clip = gentlestSoftClip(points);
  const std::string pick =
      clip ? fmt::format("{}V {}V\n", settingVolts(clip->curve), settingVolts(clip->squeeze)) : "none\n";
  if (!writeText(args[1], pick)) return 1;
  std::string text =
      fmt::format("{} settings measured, Curve and Squeeze from -5 V to +5 V in steps of 0.5 V\n", points.size());
  text += "unity small-signal gain (within 5 %) without offset:";
  for (const CurvePoint& p : unityGain(points)) text += "\n  " + pointText(p);
  text += clip ? "\ngentlest soft clip (no offset, rising, flat at 5 V):\n  " + pointText(*clip) + "\n"
               : "\nno setting is a soft clip (no offset, rising, flat at 5 V)\n";
  if (clip && isUnityGain(*clip))
    text += "the curve has a soft clip at unity gain\n";
  else if (clip)
    text += fmt::format("the curve has no soft clip at unity gain: the gentlest has a gain of {} ({})\n",
                        twoDecimals(clip->gain), decibels(dB(clip->gain)));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int sweepPlot(const std::vector<std::string>& args) {
  std::vector<float> out, in;
  int rate = 0;
  if (!readFirstChannel(args[0], out, rate) || !readFirstChannel(args[1], in, rate)) return 1;
  if (args[0] == args[1]) out.clear();
  return writeText(args[3], sweepMomentsSvg(args[2], in, out, rate)) ? 0 : 1;
}

int spectrogramPlot(const std::vector<std::string>& args) {
  std::vector<float> sound;
  int rate = 0;
  if (!readFirstChannel(args[0], sound, rate)) return 1;
  const FoldBack f = foldBackOf(sound, rate, kFoldingWorthSaying);
  const std::string svg =
      spectrogramSvg(args[1], sound, rate, f.startSeconds,
                     f.startSeconds ? "fold-back from " + formatFixed(*f.startSeconds, 2) + " s" : "");
  if (svg.empty()) {
    std::fprintf(stderr, "measure: cannot compress the spectrogram of %s\n", args[0].c_str());
    return 1;
  }
  return writeText(args[2], svg) ? 0 : 1;
}

int outlinePlot(const std::vector<std::string>& args) {
  std::vector<float> out, in;
  int rate = 0;
  if (!readFirstChannel(args[0], out, rate) || !readFirstChannel(args[1], in, rate)) return 1;
  if (args[0] == args[1]) out.clear();
  return writeText(args[3], outlineSvg(args[2], in, out, rate)) ? 0 : 1;
}

int valuesPlot(const std::vector<std::string>& args) {
  std::vector<float> ramp;
  std::vector<std::pair<double, double>> values;
  int rate = 0;
  if (!readFirstChannel(args[0], ramp, rate) || !readPublishedValues(args[1], values)) return 1;
  return writeText(args[2], publishedSvg(ramp, rate, values)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const size_t n = args.size();
  if (command == "figures" && (n == 2 || n == 4)) return figures(args);
  if (command == "search" && n == 2) return search(args);
  if (command == "sweep-plot" && n == 4) return sweepPlot(args);
  if (command == "spectrogram" && n == 3) return spectrogramPlot(args);
  if (command == "outline-plot" && n == 4) return outlinePlot(args);
  if (command == "values-plot" && n == 3) return valuesPlot(args);
  std::fprintf(stderr,
               "usage: measure figures|search|sweep-plot|spectrogram|outline-plot|values-plot ... (see measure.cpp)\n");
  return 2;
}
