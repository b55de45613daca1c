// The demo's measurements and pictures, from the sounds modhost rendered:
//   measure figures SOUND.wav INPUT.wav [TONE_OUT.wav TONE_IN.wav]
//       levels against the input, and the tone's harmonics and folding
//   measure search GRID_OUT.wav      the soft clips in a rendered curve grid
//   measure tone-plot TONE_OUT.wav TONE_IN.wav TITLE OUT.svg
//   measure outline-plot SOUND.wav INPUT.wav TITLE OUT.svg   (SOUND = INPUT: the input alone)
//   measure values-plot RAMP.wav VALUES.csv OUT.svg
//   measure volts SAMPLE             a setting in volts
// Figures people read are in volts: a host feeds volts / 10 as the sample.
#include <algorithm>
#include <cmath>
#include <locale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/analysis.h"
#include "host/media/output_file.h"
#include "host/media/sound_file.h"
#include "host/media/svg_plot.h"
#include "host/text/format.h"

namespace {
constexpr double kVoltsPerSample = 10.0;
constexpr int kToneCycles = 997;  // tone.wav: 997 Hz over 1 s
constexpr double kDcWorthSaying = 0.01;      // 0.1 V
constexpr double kLouderWorthSaying = 1.0;   // dB
constexpr double kFoldingWorthSaying = -60;  // dB against the input's fundamental

double dB(double ratio) { return 20 * std::log10(ratio); }
// Two decimals, and no "-0.00" for what rounds to zero.
std::string twoDecimals(double v) { return fmt::format("{:.2f}", std::fabs(v) < 0.005 ? 0.0 : v); }
std::string volts(double sample) { return twoDecimals(sample * kVoltsPerSample) + " V"; }
std::string decibels(double value) {
  if (!std::isfinite(value) || value < -120) return "below -120 dB";
  return fmt::format("{:+.1f} dB", value + 0.0);
}

bool firstChannel(const std::string& path, std::vector<float>& out, int& rate) {
  Sound sound;
  if (const std::string why = readSound(path, sound); !why.empty()) {
    std::fprintf(stderr, "measure: %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  out.clear();
  for (int64_t i = 0; i < sound.frames; ++i) out.push_back(sound.at(i, 0));
  rate = sound.rate;
  return true;
}

bool writeText(const std::string& path, const std::string& text) {
  OutputFile file;
  std::string why = file.create(path);
  if (why.empty() && !(file.write(text.data(), text.size()) && file.finish())) why = file.error();
  if (why.empty()) why = commitOutput(file.staged());
  if (why.empty()) return true;
  std::fprintf(stderr, "measure: cannot write %s: %s\n", path.c_str(), why.c_str());
  return false;
}

// Lines of "figure: value", then "note: ..." for what the name and the description must not hide.
int figures(const std::vector<std::string>& args) {
  std::vector<float> out, in;
  int rate = 0, inRate = 0;
  if (!firstChannel(args[0], out, rate) || !firstChannel(args[1], in, inRate)) return 1;
  const LevelFigures o = levelsOf(out), i = levelsOf(in);
  const double louder = dB(o.rms / i.rms);
  std::string text = "peak: " + volts(o.peak) + " (input " + volts(i.peak) + ")\n";
  text += "RMS: " + volts(o.rms) + " (input " + volts(i.rms) + ", " + decibels(louder) + ")\n";
  text += "DC offset: " + volts(o.dc) + " (input " + volts(i.dc) + ")\n";
  std::vector<std::string> notes;
  if (louder > kLouderWorthSaying) notes.push_back(fmt::format("louder than its input: RMS {}", decibels(louder)));
  if (std::fabs(o.dc) > kDcWorthSaying) notes.push_back("a DC offset of " + volts(o.dc));
  if (args.size() == 4) {
    std::vector<float> toneOut, toneIn;
    if (!firstChannel(args[2], toneOut, rate) || !firstChannel(args[3], toneIn, inRate)) return 1;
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
  return fmt::format("Curve {} V, Squeeze {} V", formatDouble(p.curve * kVoltsPerSample),
                     formatDouble(p.squeeze * kVoltsPerSample));
}

std::string pointText(const CurvePoint& p) {
  return fmt::format("{}: gain {}, offset {}, slope at 5 V {}", settingText(p), twoDecimals(p.gain), volts(p.offset),
                     twoDecimals(p.edgeSlope));
}

// Prints the settings for render on the first line ("pick CURVE SQUEEZE" as
// samples, or "pick none"), then what was found.
int search(const std::vector<std::string>& args) {
  std::vector<float> out;
  int rate = 0;
  if (!firstChannel(args[0], out, rate)) return 1;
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
  if (!firstChannel(args[0], out, rate) || !firstChannel(args[1], in, rate)) return 1;
  // Three cycles, from a zero crossing of the input.
  const int frames = 3 * rate / kToneCycles;
  PlotSeries input{"input", {}}, output{"output", {}};
  for (int i = 0; i <= frames && i < static_cast<int>(out.size()); ++i) {
    const double ms = 1000.0 * i / rate;
    input.points.push_back({ms, in[static_cast<size_t>(i)] * kVoltsPerSample});
    output.points.push_back({ms, out[static_cast<size_t>(i)] * kVoltsPerSample});
  }
  return writeText(args[3], svgPlot(args[2], {{"997 Hz at 5 V", "time (ms)", "volts", {input, output}}}, 640, 320)) ? 0 : 1;
}

// The highest and the lowest sample of each 10 ms, drawn as one line that
// zigzags between them: the outline of the waveform.
PlotSeries outline(const std::string& label, const std::vector<float>& x, int rate) {
  const size_t window = static_cast<size_t>(rate / 100);
  PlotSeries series{label, {}};
  for (size_t at = 0; at < x.size(); at += window) {
    const auto [lo, hi] = std::minmax_element(x.begin() + static_cast<std::ptrdiff_t>(at),
                                              x.begin() + static_cast<std::ptrdiff_t>(std::min(at + window, x.size())));
    const double s = static_cast<double>(at) / rate;
    series.points.push_back({s, *hi * kVoltsPerSample});
    series.points.push_back({s + 0.5 * static_cast<double>(window) / rate, *lo * kVoltsPerSample});
  }
  return series;
}

int outlinePlot(const std::vector<std::string>& args) {
  std::vector<float> out, in;
  int rate = 0;
  if (!firstChannel(args[0], out, rate) || !firstChannel(args[1], in, rate)) return 1;
  // Side by side, since the output drawn over the input would hide it.
  std::vector<PlotPanel> panels{{"input", "time (s)", "volts", {outline("highest and lowest of each 10 ms", in, rate)}}};
  if (args[0] != args[1])
    panels.push_back({"output", "time (s)", "volts", {outline("highest and lowest of each 10 ms", out, rate)}});
  return writeText(args[3], svgPlot(args[2], panels, 800, 320)) ? 0 : 1;
}

// The ramp and the values Sondrel published, each held until the next, in volts.
int valuesPlot(const std::vector<std::string>& args) {
  std::vector<float> in;
  int rate = 0;
  if (!firstChannel(args[0], in, rate)) return 1;
  std::ifstream csv(args[1]);
  if (!csv) {
    std::fprintf(stderr, "measure: cannot read %s\n", args[1].c_str());
    return 1;
  }
  PlotSeries input{"input (sample x 10)", {}}, published{"published Value", {}};
  for (size_t i = 0; i < in.size(); i += static_cast<size_t>(rate / 100))
    input.points.push_back({static_cast<double>(i) / rate, in[i] * kVoltsPerSample});
  std::string line;
  std::getline(csv, line);  // the column names
  while (std::getline(csv, line)) {
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    std::string sample, pin, value;
    if (!std::getline(fields, sample, ',') || !std::getline(fields, pin, ',') || !std::getline(fields, value)) continue;
    const double s = std::stod(sample) / rate, v = std::stod(value);
    if (!published.points.empty()) published.points.push_back({s, published.points.back().second});
    published.points.push_back({s, v});
  }
  if (!published.points.empty()) published.points.push_back({static_cast<double>(in.size()) / rate, published.points.back().second});
  return writeText(args[2], svgPlot("KV_Sondrel: a slow ramp and the values it published",
                                    {{"blocks of 4800 samples (0.1 s)", "time (s)", "volts", {input, published}}}, 800, 400))
             ? 0
             : 1;
}
// A setting as people read it: the sample a host feeds, times ten.
int settingInVolts(const std::vector<std::string>& args) {
  const float sample = std::stof(args[0]);
  std::printf("%s V\n", formatDouble(sample * kVoltsPerSample).c_str());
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
