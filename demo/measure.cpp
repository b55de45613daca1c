// The demo's measurements and pictures, from the sounds modhost rendered:
//   measure figures SOUND.wav INPUT.wav [TONE_OUT.wav TONE_IN.wav]
//       levels against the input, and the tone's harmonics and folding
//   measure search GRID_OUT.wav      the soft clips in a rendered curve grid
//   measure tone-plot TONE_OUT.wav TONE_IN.wav TITLE OUT.svg
//   measure outline-plot SOUND.wav INPUT.wav TITLE OUT.svg   (SOUND = INPUT: the input alone)
//   measure values-plot RAMP.wav VALUES.csv OUT.svg
//   measure volts SAMPLE             a setting in volts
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
#include "host/text/format.h"

namespace {
constexpr int kToneCycles = 997;  // tone.wav: 997 Hz over 1 s
constexpr double kDcWorthSaying = 0.01;      // 0.1 V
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

// Lines of "figure: value", then "note: ..." for what the name and the description must not hide.
int figures(const std::vector<std::string>& args) {
  std::vector<float> out, in;
  int rate = 0, inRate = 0;
  if (!readFirstChannel(args[0], out, rate) || !readFirstChannel(args[1], in, inRate)) return 1;
  const LevelFigures o = levelsOf(out), i = levelsOf(in);
  const double louder = dB(o.rms / i.rms);
  std::string text = "peak: " + inVolts(o.peak) + " (input " + inVolts(i.peak) + ")\n";
  text += "RMS: " + inVolts(o.rms) + " (input " + inVolts(i.rms) + ", " + decibels(louder) + ")\n";
  text += "DC offset: " + inVolts(o.dc) + " (input " + inVolts(i.dc) + ")\n";
  std::vector<std::string> notes;
  if (louder > kLouderWorthSaying) notes.push_back(fmt::format("louder than its input: RMS {}", decibels(louder)));
  if (std::fabs(o.dc) > kDcWorthSaying) notes.push_back("a DC offset of " + inVolts(o.dc));
  if (args.size() == 4) {
    std::vector<float> toneOut, toneIn;
    if (!readFirstChannel(args[2], toneOut, rate) || !readFirstChannel(args[3], toneIn, inRate)) return 1;
    const ToneFigures t = toneOf(toneOut, rate, kToneCycles), ref = toneOf(toneIn, inRate, kToneCycles);
    const double fundamental = ref.harmonics.at(0);
    text += "997 Hz tone at 5 V, against the input's fundamental:";
    for (size_t k = 0; k < 5 && k < t.harmonics.size(); ++k)
      text += fmt::format("{} H{} {}", k ? "," : "", k + 1, decibels(dB(t.harmonics[k] / fundamental)));
    text += "\n";
    const double folded = 10 * std::log10(t.foldedPower / (fundamental * fundamental / 2));
    text += "folded back from above 24 kHz (aliasing): " + decibels(folded) + "\n";
    if (folded > kFoldingWorthSaying)
      notes.push_back("aliasing at 48 kHz: harmonics above 24 kHz fold back at " + decibels(folded));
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

// Prints the settings for render on the first line ("pick CURVE SQUEEZE" as
// samples, or "pick none"), then what was found.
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
  std::string text = clip ? fmt::format("pick {} {}\n", formatFloat(clip->curve), formatFloat(clip->squeeze)) : "pick none\n";
  text += fmt::format("{} settings measured, Curve and Squeeze from -5 V to +5 V in steps of 0.5 V\n", points.size());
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

int tonePlot(const std::vector<std::string>& args) {
  std::vector<float> out, in;
  int rate = 0;
  if (!readFirstChannel(args[0], out, rate) || !readFirstChannel(args[1], in, rate)) return 1;
  return writeText(args[3], toneSvg(args[2], out, in, rate, kToneCycles)) ? 0 : 1;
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

// A setting as people read it: the sample a host feeds, times ten.
int settingInVolts(const std::vector<std::string>& args) {
  const float sample = std::stof(args[0]);
  std::printf("%s V\n", settingVolts(sample).c_str());
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const size_t n = args.size();
  if (command == "figures" && (n == 2 || n == 4)) return figures(args);
  if (command == "search" && n == 1) return search(args);
  if (command == "tone-plot" && n == 4) return tonePlot(args);
  if (command == "outline-plot" && n == 4) return outlinePlot(args);
  if (command == "values-plot" && n == 3) return valuesPlot(args);
  if (command == "volts" && n == 1) return settingInVolts(args);
  std::fprintf(stderr, "usage: measure figures|search|tone-plot|outline-plot|values-plot|volts ... (see measure.cpp)\n");
  return 2;
}
