/*
 * Turns sample buffers into lists of (x, y) points, groups them into labelled panels and has
 * svgPlot make the SVG text. On the way samples are scaled to volts, and sample indices become
 * seconds or milliseconds through the rate. Nothing is kept between calls, so the pictures can be
 * drawn in any order.
 */
#include "demo/pictures.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "demo/analysis.h"
#include "demo/frequency_analysis.h"
#include "host/text/format.h"
#include "host/text/volts.h"
#include "host/media/svg_plot.h"

namespace {
double inVolts(float sample) { return sample * volts::kPerSample; }

PlotPanel panel(std::string title, std::string x, std::string y, std::vector<PlotSeries> series) {
  PlotPanel p;
  p.title = std::move(title);
  p.xLabel = std::move(x);
  p.yLabel = std::move(y);
  p.series = std::move(series);
  return p;
}

// The highest and the lowest sample of each 10 ms, drawn as one line that
// zigzags between them.
PlotSeries outline(const std::vector<float>& x, int rate) {
  // At a rate of 48000 this is 480 samples. The rate must be at least 100, since the window is
  // also the loop's step.
  const size_t window = static_cast<size_t>(rate / 100);
  PlotSeries series{"highest and lowest of each 10 ms", {}};
  for (size_t at = 0; at < x.size(); at += window) {
    // The last window may be short, so its end is clamped to the size. As `at` is below the size,
    // the range holds at least one sample and both iterators can be read.
    const auto [lo, hi] = std::minmax_element(x.begin() + static_cast<std::ptrdiff_t>(at),
                                              x.begin() + static_cast<std::ptrdiff_t>(std::min(at + window, x.size())));
    const double s = static_cast<double>(at) / rate;
    series.points.push_back({s, inVolts(*hi)});
    // The low is set half a window after the high, whichever came first in the sound: highs at 0
    // and 10 ms, lows at 5 and 15 ms.
    series.points.push_back({s + 0.5 * static_cast<double>(window) / rate, inVolts(*lo)});
  }
  return series;
}
}  // namespace

std::string sweepMomentsSvg(const std::string& title, const std::vector<float>& in, const std::vector<float>& out,
                            int rate) {
  std::vector<PlotPanel> panels;
  for (double hz : {100.0, 1000.0, 5000.0}) {
    // Three cycles from where the sweep passes `hz`.
    const double start = sweep_signal::secondsAt(hz);
    // Both are cut to whole samples: at 48000, three cycles of 5000 Hz are 28.8 samples, so 28.
    // The loop includes its end and draws 29 points.
    const size_t first = static_cast<size_t>(start * rate), frames = static_cast<size_t>(3 * rate / hz);
    PlotSeries input{"input", {}}, output{"output", {}};
    for (size_t i = first; i <= first + frames && i < in.size(); ++i) {
      const double ms = 1000.0 * static_cast<double>(i - first) / rate;
      input.points.push_back({ms, inVolts(in[i])});
      // An output shorter than the input just ends early; the input's line goes on.
      if (i < out.size()) output.points.push_back({ms, inVolts(out[i])});
    }
    std::vector<PlotSeries> series{input};
    if (!out.empty()) series.push_back(output);
    PlotPanel p = panel(fmt::format("at {} s, {} Hz", formatFixed(start, 2), hz), "time (ms)", "volts", series);
    // One fixed range for the three panels, so their heights can be compared.
    p.yRange = PlotRange{-5, 5};
    panels.push_back(p);
  }
  return svgPlot(title, panels, 960, 320);
}

std::string outlineSvg(const std::string& title, const std::vector<float>& in, const std::vector<float>& out,
                       int rate) {
  // Side by side, since the output drawn over the input would hide it.
  std::vector<PlotPanel> panels{panel("input", "time (s)", "volts", {outline(in, rate)})};
  if (!out.empty()) panels.push_back(panel("output", "time (s)", "volts", {outline(out, rate)}));
  return svgPlot(title, panels, 800, 320);
}

std::string publishedSvg(const std::vector<float>& ramp, int rate,
                         const std::vector<std::pair<double, double>>& values) {
  PlotSeries input{"input (sample x 10)", {}}, published{"published Value", {}};
  for (size_t i = 0; i < ramp.size(); i += static_cast<size_t>(rate / 100))
    input.points.push_back({static_cast<double>(i) / rate, inVolts(ramp[i])});
  for (const auto& [sample, value] : values) {
    const double s = sample / rate;
    // Repeating the old value at the new time makes a step instead of a slope: 1 at 0.1 s, then 2
    // at 0.2 s, gives (0.1, 1), (0.2, 1), (0.2, 2).
    if (!published.points.empty()) published.points.push_back({s, published.points.back().second});
    published.points.push_back({s, value});
  }
  // Holds the last value to the ramp's end. With nothing published there is no last point to read.
  if (!published.points.empty())
    published.points.push_back({static_cast<double>(ramp.size()) / rate, published.points.back().second});
  return svgPlot("KV_Sondrel: a slow ramp and the values it published",
                 {panel("blocks of 4800 samples (0.1 s)", "time (s)", "volts", {input, published})}, 800, 400);
}
