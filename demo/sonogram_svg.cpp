/*
 * Reduces a sound to a spectrogram, paints it as a picture of palette indices, packs that as PNG
 * and sets it in an SVG with axes, sweep marks and a colour bar. Palette, pixels and colour bar
 * share one decibel range and one table of anchors, so a colour means the same level in each. The
 * marks for time and frequency go through two mapping functions that follow the picture's place
 * and size.
 */
#include "demo/sonogram_svg.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "demo/png.h"
#include "demo/frequency_analysis.h"
#include "host/text/format.h"

namespace {
// The 80 Hz holds at a rate of 48000, where 24000 Hz are spread over 300 rows.
constexpr int kWidth = 600, kHeight = 300;  // the picture, one pixel a column and 80 Hz
constexpr int kLeft = 64, kTop = 44;
constexpr double kTopDb = 0, kBottomDb = -120;
// Steps of 2 dB: finer than the eye tells apart, and a dense render still packs small.
constexpr int kColours = 61;

// One fixed point of the colour scale. The table must rise in dB and run from kBottomDb to kTopDb,
// because colourAt searches it upwards and the colour bar turns each level into an offset from 0
// to 1.
struct Anchor {
  double db;
  std::array<uint8_t, 3> rgb;
};
// Dark for quiet, bright for loud, so a faint fold stands out of the black.
constexpr Anchor kScale[] = {{-120, {0, 0, 0}},    {-96, {24, 12, 96}},   {-72, {112, 24, 140}},
                             {-48, {204, 44, 64}}, {-24, {250, 146, 24}}, {0, {255, 252, 206}}};

// Finds the two anchors around the level and mixes them in proportion. For -60 dB these are -72
// and -48, t is 0.5 and the colour is (158, 34, 102). Levels outside the scale take the colour of
// its nearer end.
std::array<uint8_t, 3> colourAt(double db) {
  db = std::clamp(db, kBottomDb, kTopDb);
  size_t i = 1;
  while (i + 1 < std::size(kScale) && db > kScale[i].db) ++i;
  const Anchor &a = kScale[i - 1], &b = kScale[i];
  const double t = (db - a.db) / (b.db - a.db);
  std::array<uint8_t, 3> rgb{};
  for (size_t c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>(std::lround(a.rgb[c] + t * (b.rgb[c] - a.rgb[c])));
  return rgb;
}

IndexedImage pictureOf(const Spectrogram& s, double nyquist) {
  IndexedImage image;
  image.width = kWidth;
  image.height = kHeight;
  for (int i = 0; i < kColours; ++i)
    image.palette.push_back(colourAt(kBottomDb + (kTopDb - kBottomDb) * i / (kColours - 1)));
  // Row 0 is the highest band, as the picture is stored top first: at 48000 it covers 23920 to
  // 24000 Hz.
  for (int row = 0; row < kHeight; ++row) {
    // Each row the loudest bin of its band, so a thin line is not averaged away.
    const double loHz = nyquist * (kHeight - 1 - row) / kHeight, hiHz = nyquist * (kHeight - row) / kHeight;
    // The band's upper edge is left out: with 40 Hz bins, 160 to 240 Hz takes bins 4 and 5, and 6
    // goes to the row above. A bin that straddles an edge counts in both rows, so no gap opens
    // between them.
    const int lo = static_cast<int>(std::floor(loHz / s.binHz));
    const int hi = std::max(lo, std::min(s.bins - 1, static_cast<int>(std::ceil(hiHz / s.binHz)) - 1));
    for (int x = 0; x < kWidth; ++x) {
      // Starting from the bottom of the scale also keeps a level of minus infinity out of the
      // arithmetic below.
      float level = static_cast<float>(kBottomDb);
      for (int b = lo; b <= hi; ++b) level = std::max(level, s.at(x, b));
      const double scaled = (std::clamp<double>(level, kBottomDb, kTopDb) - kBottomDb) / (kTopDb - kBottomDb);
      // The index matches the palette built above: -60 dB scales to 0.5 and gives 30, and entry 30
      // was made for -120 + 120 * 30 / 60 = -60 dB.
      image.pixels.push_back(static_cast<uint8_t>(std::lround((kColours - 1) * scaled)));
    }
  }
  return image;
}

std::string text(double x, double y, const std::string& anchor, const std::string& words) {
  return fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"{}\">{}</text>\n", formatDouble(x), formatDouble(y), anchor,
                     xmlEscape(words));
}

// The style goes in unescaped, so it must already be well-formed attributes.
std::string line(double x1, double y1, double x2, double y2, const std::string& style) {
  return fmt::format("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" {}/>\n", formatDouble(x1), formatDouble(y1),
                     formatDouble(x2), formatDouble(y2), style);
}

std::string hz(double f) { return f < 1000 ? fmt::format("{} Hz", f) : fmt::format("{} kHz", f / 1000); }
}  // namespace

std::string spectrogramSvg(const std::string& title, const std::vector<float>& sound, int rate,
                           std::optional<double> markSeconds, const std::string& markText) {
  // Asking for kWidth columns lets pictureOf use a pixel's x as the spectrogram's column.
  const Spectrogram s = spectrogramOf(sound, rate, kWidth);
  const std::string png = pngOf(pictureOf(s, rate / 2.0));
  if (png.empty()) return "";
  const double seconds = static_cast<double>(sound.size()) / rate;
  const double kHzTop = rate / 2000.0;
  const auto xAt = [&](double t) { return kLeft + kWidth * t / seconds; };
  // SVG's y grows downwards, so the frequency is flipped: at 48000, 0 kHz lies at 344, 12 kHz at
  // 194 and 24 kHz at 44.
  const auto yAt = [&](double kHz) { return kTop + kHeight * (1 - kHz / kHzTop); };
  // The extra 110 on the right holds the colour bar and its labels, the 46 below the time axis.
  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n",
      kLeft + kWidth + 110, kTop + kHeight + 46);
  svg += fmt::format("<text x=\"{}\" y=\"16\" text-anchor=\"middle\" font-size=\"14\">{}</text>\n", kLeft + kWidth / 2,
                     xmlEscape(title));
  svg += fmt::format(
      "<image x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" preserveAspectRatio=\"none\" "
      "href=\"data:image/png;base64,{}\"/>\n",
      kLeft, kTop, kWidth, kHeight, base64Of(png));
  const std::string axis = "stroke=\"#444\"";
  for (int t = 0; t <= static_cast<int>(seconds); ++t) {
    svg += line(xAt(t), kTop + kHeight, xAt(t), kTop + kHeight + 5, axis);
    svg += text(xAt(t), kTop + kHeight + 18, "middle", fmt::format("{}", t));
  }
  svg += text(kLeft + kWidth / 2.0, kTop + kHeight + 36, "middle", "time (s)");
  for (int k = 0; k <= static_cast<int>(kHzTop); k += 4) {
    svg += line(kLeft - 5, yAt(k), kLeft, yAt(k), axis);
    // y is the text's baseline, so 4 more brings the digits level with the tick.
    svg += text(kLeft - 8, yAt(k) + 4, "end", fmt::format("{}", k));
  }
  svg += fmt::format("<text transform=\"translate(18 {}) rotate(-90)\" text-anchor=\"middle\">frequency (kHz)</text>\n",
                     kTop + kHeight / 2);
  // Along the top, where the input sweep is: each harmonic is a multiple of it.
  for (double f : {100.0, 1000.0, 5000.0, 10000.0}) {
    const double t = sweep_signal::secondsAt(f);
    svg += line(xAt(t), kTop - 5, xAt(t), kTop, axis);
    svg += text(xAt(t), kTop - 8, "middle", hz(f));
  }
  svg += text(kLeft - 8, kTop - 8, "end", "sweep at");
  // SVG paints in document order, so the mark must come after the image to be seen over it. Its
  // label ends 4 units left of the line.
  if (markSeconds) {
    svg += line(xAt(*markSeconds), kTop, xAt(*markSeconds), kTop + kHeight,
                "stroke=\"#7fdfff\" stroke-width=\"1.5\" stroke-dasharray=\"5 4\"");
    svg += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\" fill=\"#7fdfff\">{}</text>\n",
                       formatDouble(xAt(*markSeconds) - 4), kTop + 16, xmlEscape(markText));
  }
  // The colour scale, loud at the top.
  const int barX = kLeft + kWidth + 24;
  // The gradient runs from the bottom (y1 = 1) to the top, so offset 0 is the quietest anchor; -96
  // dB lands at 0.2.
  svg += "<defs><linearGradient id=\"level\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
  for (const Anchor& a : kScale)
    svg += fmt::format("<stop offset=\"{}\" stop-color=\"rgb({},{},{})\"/>",
                       formatDouble((a.db - kBottomDb) / (kTopDb - kBottomDb)), a.rgb[0], a.rgb[1], a.rgb[2]);
  svg += "</linearGradient></defs>\n";
  svg +=
      fmt::format("<rect x=\"{}\" y=\"{}\" width=\"14\" height=\"{}\" fill=\"url(#level)\"/>\n", barX, kTop, kHeight);
  // Labels follow the bar's scale: -30 dB is a quarter of the way down, at 44 + 75, plus 4 for the
  // baseline.
  for (int db = 0; db >= -120; db -= 30)
    svg += text(barX + 20, kTop + kHeight * (kTopDb - db) / (kTopDb - kBottomDb) + 4, "start",
                db == 0 ? "0 dB" : fmt::format("\u2212{}", -db));
  svg += text(barX + 7, kTop - 8, "middle", "level");
  svg += "</svg>\n";
  return svg;
}
