#include "host/media/svg_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
// Colour-blind-safe, in the order the curves are drawn.
const char* const kColours[] = {"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9", "#000000", "#f0e442"};
constexpr int kLegendRow = 16;

std::string fixed(double v, int decimals) {
  char text[64];
  if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0;  // no "-0.00"
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(text, end) : "0";
}

// A tick label: as few decimals as the step needs.
std::string tickLabel(double v, double step) {
  int decimals = 0;
  while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-9)
    ++decimals;
  std::string text = fixed(v, decimals);
  if (text[0] == '-') text = "\xE2\x88\x92" + text.substr(1);  // a true minus sign
  return text;
}

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

struct Range {
  double lo = 0, hi = 0;
};

Range extent(const PlotPanel& panel, bool x) {
  Range r{INFINITY, -INFINITY};
  for (const PlotSeries& s : panel.series)
    for (const auto& [px, py] : s.points) {
      const double v = x ? px : py;
      if (!std::isfinite(v)) continue;
      r.lo = std::min(r.lo, v);
      r.hi = std::max(r.hi, v);
    }
  if (!(r.lo <= r.hi)) r = {-1, 1};
  if (r.hi - r.lo < 1e-12) r = {r.lo - 0.5, r.hi + 0.5};
  return r;
}

// The range widened to whole ticks.
Range widened(Range r) {
  const std::vector<double> ticks = niceTicks(r.lo, r.hi);
  if (ticks.size() < 2) return r;
  const double step = ticks[1] - ticks[0];
  return {std::floor(r.lo / step + 1e-9) * step, std::ceil(r.hi / step - 1e-9) * step};
}

void drawPanel(std::string& svg, const PlotPanel& panel, int index, double left, double top, double width,
               double height) {
  const double legendHeight = static_cast<double>(panel.series.size()) * kLegendRow + 8;
  const double plotLeft = left + 56, plotRight = left + width - 16;
  const double plotTop = top + 28, plotBottom = top + height - legendHeight - 40;
  const Range xr = widened(extent(panel, true)), yr = widened(extent(panel, false));
  auto sx = [&](double x) { return plotLeft + (x - xr.lo) / (xr.hi - xr.lo) * (plotRight - plotLeft); };
  auto sy = [&](double y) { return plotBottom - (y - yr.lo) / (yr.hi - yr.lo) * (plotBottom - plotTop); };
  const std::string clip = "plot" + std::to_string(index);

  svg += "<g class=\"panel\">\n";
  svg += "<text x=\"" + fixed((plotLeft + plotRight) / 2, 1) + "\" y=\"" + fixed(top + 16, 1) +
         "\" text-anchor=\"middle\" font-size=\"14\">" + escape(panel.title) + "</text>\n";
  svg += "<clipPath id=\"" + clip + "\"><rect x=\"" + fixed(plotLeft, 2) + "\" y=\"" + fixed(plotTop, 2) +
         "\" width=\"" + fixed(plotRight - plotLeft, 2) + "\" height=\"" + fixed(plotBottom - plotTop, 2) +
         "\"/></clipPath>\n";
  // Grid, ticks and their labels.
  svg += "<g class=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n";
  const std::vector<double> xt = niceTicks(xr.lo, xr.hi), yt = niceTicks(yr.lo, yr.hi);
  for (double x : xt)
    svg += "<line x1=\"" + fixed(sx(x), 2) + "\" y1=\"" + fixed(plotTop, 2) + "\" x2=\"" + fixed(sx(x), 2) +
           "\" y2=\"" + fixed(plotBottom, 2) + "\"/>\n";
  for (double y : yt)
    svg += "<line x1=\"" + fixed(plotLeft, 2) + "\" y1=\"" + fixed(sy(y), 2) + "\" x2=\"" + fixed(plotRight, 2) +
           "\" y2=\"" + fixed(sy(y), 2) + "\"/>\n";
  svg += "</g>\n<g class=\"ticks\" font-size=\"11\" fill=\"#333333\">\n";
  const double xStep = xt.size() > 1 ? xt[1] - xt[0] : 1, yStep = yt.size() > 1 ? yt[1] - yt[0] : 1;
  for (double x : xt)
    svg += "<line x1=\"" + fixed(sx(x), 2) + "\" y1=\"" + fixed(plotBottom, 2) + "\" x2=\"" + fixed(sx(x), 2) +
           "\" y2=\"" + fixed(plotBottom + 5, 2) + "\" stroke=\"#333333\"/><text x=\"" + fixed(sx(x), 2) + "\" y=\"" +
           fixed(plotBottom + 17, 2) + "\" text-anchor=\"middle\">" + tickLabel(x, xStep) + "</text>\n";
  for (double y : yt)
    svg += "<line x1=\"" + fixed(plotLeft - 5, 2) + "\" y1=\"" + fixed(sy(y), 2) + "\" x2=\"" + fixed(plotLeft, 2) +
           "\" y2=\"" + fixed(sy(y), 2) + "\" stroke=\"#333333\"/><text x=\"" + fixed(plotLeft - 8, 2) + "\" y=\"" +
           fixed(sy(y) + 4, 2) + "\" text-anchor=\"end\">" + tickLabel(y, yStep) + "</text>\n";
  svg += "</g>\n";
  // Axes: the frame, and the zero lines where they fall inside.
  svg += "<rect class=\"frame\" x=\"" + fixed(plotLeft, 2) + "\" y=\"" + fixed(plotTop, 2) + "\" width=\"" +
         fixed(plotRight - plotLeft, 2) + "\" height=\"" + fixed(plotBottom - plotTop, 2) +
         "\" fill=\"none\" stroke=\"#333333\"/>\n";
  if (xr.lo < 0 && xr.hi > 0)
    svg += "<line class=\"axis\" x1=\"" + fixed(sx(0), 2) + "\" y1=\"" + fixed(plotTop, 2) + "\" x2=\"" +
           fixed(sx(0), 2) + "\" y2=\"" + fixed(plotBottom, 2) + "\" stroke=\"#888888\"/>\n";
  if (yr.lo < 0 && yr.hi > 0)
    svg += "<line class=\"axis\" x1=\"" + fixed(plotLeft, 2) + "\" y1=\"" + fixed(sy(0), 2) + "\" x2=\"" +
           fixed(plotRight, 2) + "\" y2=\"" + fixed(sy(0), 2) + "\" stroke=\"#888888\"/>\n";
  svg += "<text x=\"" + fixed((plotLeft + plotRight) / 2, 2) + "\" y=\"" + fixed(plotBottom + 34, 2) +
         "\" text-anchor=\"middle\" font-size=\"12\">" + escape(panel.xLabel) + "</text>\n";
  svg += "<text transform=\"translate(" + fixed(left + 14, 2) + " " + fixed((plotTop + plotBottom) / 2, 2) +
         ") rotate(-90)\" text-anchor=\"middle\" font-size=\"12\">" + escape(panel.yLabel) + "</text>\n";
  // The curves, then the legend.
  svg += "<g class=\"curves\" clip-path=\"url(#" + clip + ")\" fill=\"none\" stroke-width=\"1.5\">\n";
  for (size_t i = 0; i < panel.series.size(); ++i) {
    const PlotSeries& s = panel.series[i];
    std::string points;
    auto flush = [&] {
      if (!points.empty())
        svg += "<polyline stroke=\"" + std::string(kColours[i % 8]) + "\" data-label=\"" + escape(s.label) +
               "\" points=\"" + points + "\"/>\n";
      points.clear();
    };
    for (const auto& [x, y] : s.points) {
      if (!std::isfinite(x) || !std::isfinite(y)) {
        flush();
        continue;
      }
      points += (points.empty() ? "" : " ") + fixed(sx(x), 2) + "," + fixed(sy(y), 2);
    }
    flush();
  }
  svg += "</g>\n<g class=\"legend\" font-size=\"12\">\n";
  for (size_t i = 0; i < panel.series.size(); ++i) {
    const double y = plotBottom + 50 + static_cast<double>(i) * kLegendRow;
    svg += "<line x1=\"" + fixed(plotLeft, 2) + "\" y1=\"" + fixed(y - 4, 2) + "\" x2=\"" + fixed(plotLeft + 24, 2) +
           "\" y2=\"" + fixed(y - 4, 2) + "\" stroke=\"" + kColours[i % 8] + "\" stroke-width=\"2\"/><text x=\"" +
           fixed(plotLeft + 30, 2) + "\" y=\"" + fixed(y, 2) + "\">" + escape(panel.series[i].label) + "</text>\n";
  }
  svg += "</g>\n</g>\n";
}
}  // namespace

std::vector<double> niceTicks(double lo, double hi, int atMost) {
  std::vector<double> ticks;
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) return ticks;
  const double raw = (hi - lo) / std::max(1, atMost - 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power * 10;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  return ticks;
}

std::string svgPlot(const std::string& title, const std::vector<PlotPanel>& panels, int width, int height) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
         "\" font-family=\"sans-serif\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + std::to_string(width / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" +
         escape(title) + "</text>\n";
  const double panelWidth = static_cast<double>(width) / static_cast<double>(std::max<size_t>(1, panels.size()));
  for (size_t p = 0; p < panels.size(); ++p)
    drawPanel(svg, panels[p], static_cast<int>(p), panelWidth * static_cast<double>(p), 36, panelWidth, height - 36);
  svg += "</svg>\n";
  return svg;
}
