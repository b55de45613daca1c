/*
 * Builds an SVG document as one string, appended in drawing order, so later shapes cover earlier
 * ones. svgPlot splits the page width evenly among the panels, and drawPanel works out one Frame
 * for its panel and hands it to drawTicks, drawAxes and drawCurves, which therefore agree on where
 * a value lies. Data ranges become a tick step, the step widens the ranges, and the widened ranges
 * set the scales. Steps stay a whole mantissa and a power of ten, so a tick's place and its label
 * come from the same integer.
 */
#include "host/media/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/text/format.h"

namespace {
// Colour-blind-safe, in the order the curves are drawn.
const char* const kColours[] = {"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9", "#000000", "#f0e442"};
// frameOf reserves the legend's height with this and drawCurves spaces its rows by it, so both
// must use the same value.
constexpr int kLegendRow = 16;
const char kMinus[] = "\xE2\x88\x92";  // a true minus sign

std::string fixed(double v, int decimals) { return formatFixed(v, decimals); }

// The result fits element text and double-quoted attributes; a single quote passes through, so
// attributes must not be delimited by one. Working byte by byte is fine for UTF-8, whose
// multi-byte characters contain no ASCII bytes.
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

// Positive powers of ten are exact doubles up to 10^22, while 0.1 or 0.01 are not, so a negative
// power is formed by one division.
double powerOfTen(int power) { return power >= 0 ? std::pow(10.0, power) : 1.0 / std::pow(10.0, -power); }

// An equal, reversed, infinite or NaN range would break the division in Frame's scales, so it
// counts as not given and extent falls back to the data.
bool usable(const std::optional<PlotRange>& r) {
  return r && std::isfinite(r->lo) && std::isfinite(r->hi) && r->lo < r->hi;
}

PlotRange extent(const PlotPanel& panel, bool x) {
  const std::optional<PlotRange>& given = x ? panel.xRange : panel.yRange;
  if (usable(given)) return *given;
  // Starts inverted, so that the first finite value sets both ends. Without one, lo stays above
  // hi, which the test after the loop turns into -1 to 1.
  PlotRange r{INFINITY, -INFINITY};
  for (const PlotSeries& s : panel.series)
    for (const auto& [px, py] : s.points) {
      const double v = x ? px : py;
      // The two coordinates are judged separately: a point with a finite x and a NaN y still
      // widens the x range, though no curve passes through it.
      if (!std::isfinite(v)) continue;
      r.lo = std::min(r.lo, v);
      r.hi = std::max(r.hi, v);
    }
  if (!(r.lo <= r.hi)) r = {-1, 1};
  // Constant data has no span to scale by: a curve that stays at 3 gets the range 2.5 to 3.5.
  if (r.hi - r.lo < 1e-12 * std::max(1.0, std::fabs(r.lo))) r = {r.lo - 0.5, r.hi + 0.5};
  return r;
}

// The range widened to whole steps.
PlotRange widened(PlotRange r, TickStep step) {
  // With a step of 0.5, -0.93 to 1.9 becomes -1 to 2. The 1e-9 absorbs rounding for an end already
  // on a tick: 0.3 / 0.1 comes out just below 3, and a bare floor would add a whole step below it.
  const double s = step.value();
  return {std::floor(r.lo / s + 1e-9) * s, std::ceil(r.hi / s - 1e-9) * s};
}

// Where a panel's data goes on the page, and its scales.
struct Frame {
  // Page coordinates, where y grows downwards, so top is the smaller number.
  double left, right, top, bottom;
  PlotRange x, y;
  TickStep xStep, yStep;
  // Maps x.lo to left and x.hi to right. Values beyond the range map outside the frame, where the
  // clip path cuts the curves off.
  double sx(double v) const { return left + (v - x.lo) / (x.hi - x.lo) * (right - left); }
  // Measured up from the bottom, because the page's y runs against the plot's.
  double sy(double v) const { return bottom - (v - y.lo) / (y.hi - y.lo) * (bottom - top); }
};

// Takes fixed margins off the panel's box. For one series in the default 800 x 600 page, the box
// starts at y 36 and is 564 high: left is 56, right 784, top 64 and bottom 36 + 564 - 24 - 40 =
// 536.
Frame frameOf(const PlotPanel& panel, double left, double top, double width, double height) {
  const double legendHeight = static_cast<double>(panel.series.size()) * kLegendRow + 8;
  // Room for the labels that drawTicks sets outside the frame: a title 22 above it, and another 40
  // to its right.
  const double extraTop = panel.second ? 30 : 0, extraRight = panel.second ? 44 : 0;
  Frame f{left + 56, left + width - 16 - extraRight, top + 28 + extraTop, top + height - legendHeight - 40, {}, {}, {}, {}};
  const PlotRange x = extent(panel, true), y = extent(panel, false);
  // The step is chosen for the range before widening, so the finished axis can show more ticks
  // than niceStep's limit: 0.5 to 9.5 gets step 1 and widens to 0 to 10, eleven ticks.
  f.xStep = niceStep(x.lo, x.hi);
  f.yStep = niceStep(y.lo, y.hi);
  if (panel.equalScales) {
    // One step for both, so that the grid is square.
    const TickStep larger = f.xStep.value() >= f.yStep.value() ? f.xStep : f.yStep;
    f.xStep = f.yStep = larger;
  }
  // Must follow the choice of a common step, or the frame's edges would not fall on grid lines.
  f.x = widened(x, f.xStep);
  f.y = widened(y, f.yStep);
  if (panel.equalScales) {
    // The tighter direction sets the page units per data unit. In a box of 728 x 472 with spans 2
    // and 4, that is min(364, 118) = 118, so the plot becomes 236 x 472 and left moves in by 246.
    const double unit = std::min((f.right - f.left) / (f.x.hi - f.x.lo), (f.bottom - f.top) / (f.y.hi - f.y.lo));
    const double w = unit * (f.x.hi - f.x.lo), h = unit * (f.y.hi - f.y.lo);
    // Uses the old right edge to centre the plot, so it must come before right is set anew.
    // Vertically the plot keeps its top, and the legend moves up with the bottom.
    f.left += (f.right - f.left - w) / 2;
    f.right = f.left + w;
    f.bottom = f.top + h;
  }
  return f;
}

// `more` goes in as it is, directly after a closing quote, so it must start with a space.
std::string line(double x1, double y1, double x2, double y2, const std::string& more = "") {
  return "<line x1=\"" + fixed(x1, 2) + "\" y1=\"" + fixed(y1, 2) + "\" x2=\"" + fixed(x2, 2) + "\" y2=\"" +
         fixed(y2, 2) + "\"" + more + "/>";
}

// Neither attributes nor content is escaped here; callers pass free text through escape first.
std::string text(double x, double y, const std::string& attributes, const std::string& content) {
  return "<text x=\"" + fixed(x, 2) + "\" y=\"" + fixed(y, 2) + "\"" + attributes + ">" + content + "</text>";
}

void drawTicks(std::string& svg, const PlotPanel& panel, const Frame& f) {
  const auto xt = ticksOf(f.x.lo, f.x.hi, f.xStep), yt = ticksOf(f.y.lo, f.y.hi, f.yStep);
  // The grid is written first, so that axes and curves lie over it.
  svg += "<g class=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (const auto& [k, x] : xt) svg += line(f.sx(x), f.top, f.sx(x), f.bottom) + "\n";
  for (const auto& [k, y] : yt) svg += line(f.left, f.sy(y), f.right, f.sy(y)) + "\n";
  svg += "</g>\n<g class=\"ticks\" font-size=\"11\" fill=\"#333333\">\n";
  for (const auto& [k, x] : xt)
    svg += line(f.sx(x), f.bottom, f.sx(x), f.bottom + 5, " stroke=\"#333333\"") +
           text(f.sx(x), f.bottom + 17, " text-anchor=\"middle\"", tickLabel(k, f.xStep)) + "\n";
  for (const auto& [k, y] : yt)
    svg += line(f.left - 5, f.sy(y), f.left, f.sy(y), " stroke=\"#333333\"") +
           text(f.left - 8, f.sy(y) + 4, " text-anchor=\"end\"", tickLabel(k, f.yStep)) + "\n";
  svg += "</g>\n";
  if (!panel.second) return;
  const SecondScale& s = *panel.second;
  // Only the power changes, so the second scale shares the tick positions. Multiple 3 of step 2
  // reads 6 below; with a second power of -1 it reads 0.6 above.
  const TickStep xs{f.xStep.mantissa, f.xStep.power + s.power}, ys{f.yStep.mantissa, f.yStep.power + s.power};
  svg += "<g class=\"second-scale\" font-size=\"10\" fill=\"#777777\">\n";
  for (const auto& [k, x] : xt)
    svg += line(f.sx(x), f.top - 4, f.sx(x), f.top, " stroke=\"#777777\"") +
           text(f.sx(x), f.top - 7, " text-anchor=\"middle\"", tickLabel(k, xs)) + "\n";
  for (const auto& [k, y] : yt)
    svg += line(f.right, f.sy(y), f.right + 4, f.sy(y), " stroke=\"#777777\"") +
           text(f.right + 7, f.sy(y) + 4, " text-anchor=\"start\"", tickLabel(k, ys)) + "\n";
  svg += text((f.left + f.right) / 2, f.top - 22, " text-anchor=\"middle\" font-size=\"11\"", escape(s.xLabel)) + "\n";
  // The translation puts the origin at the label's anchor, so the rotation turns the text about
  // that point and not about the page's corner.
  svg += "<text transform=\"translate(" + fixed(f.right + 40, 2) + " " + fixed((f.top + f.bottom) / 2, 2) +
         ") rotate(90)\" text-anchor=\"middle\" font-size=\"11\">" + escape(s.yLabel) + "</text>\n</g>\n";
}

// `left` is the panel's own edge, not f.left: equal scales may move the frame inwards, while the y
// label stays at the edge.
void drawAxes(std::string& svg, const PlotPanel& panel, const Frame& f, double left) {
  // The frame, and the zero lines where they fall inside.
  svg += "<rect class=\"frame\" x=\"" + fixed(f.left, 2) + "\" y=\"" + fixed(f.top, 2) + "\" width=\"" +
         fixed(f.right - f.left, 2) + "\" height=\"" + fixed(f.bottom - f.top, 2) +
         "\" fill=\"none\" stroke=\"#333333\"/>\n";
  // Strict on both sides: a zero on the edge is already marked by the frame.
  if (f.x.lo < 0 && f.x.hi > 0)
    svg += line(f.sx(0), f.top, f.sx(0), f.bottom, " class=\"axis\" stroke=\"#888888\"") + "\n";
  if (f.y.lo < 0 && f.y.hi > 0)
    svg += line(f.left, f.sy(0), f.right, f.sy(0), " class=\"axis\" stroke=\"#888888\"") + "\n";
  svg += text((f.left + f.right) / 2, f.bottom + 34, " text-anchor=\"middle\" font-size=\"12\"", escape(panel.xLabel)) +
         "\n";
  svg += "<text transform=\"translate(" + fixed(left + 14, 2) + " " + fixed((f.top + f.bottom) / 2, 2) +
         ") rotate(-90)\" text-anchor=\"middle\" font-size=\"12\">" + escape(panel.yLabel) + "</text>\n";
}

// `clip` must be the id that drawPanel gave its clipPath.
void drawCurves(std::string& svg, const PlotPanel& panel, const Frame& f, const std::string& clip) {
  svg += "<g class=\"curves\" clip-path=\"url(#" + clip + ")\" fill=\"none\" stroke-width=\"1.5\">\n";
  // The stretch of y = x inside both ranges: x from -1 to 1 and y from 0 to 2 give 0 to 1. Ranges
  // that don't overlap give no line.
  if (const double lo = std::max(f.x.lo, f.y.lo), hi = std::min(f.x.hi, f.y.hi); panel.identity && lo < hi)
    svg += line(f.sx(lo), f.sy(lo), f.sx(hi), f.sy(hi),
                " class=\"identity\" stroke=\"#bbbbbb\" stroke-width=\"1\" stroke-dasharray=\"4 3\"") +
           "\n";
  for (size_t i = 0; i < panel.series.size(); ++i) {
    const PlotSeries& s = panel.series[i];
    std::string points;
    // Ends the current run of points as a polyline of its own. An empty run writes nothing, so
    // leading or repeated non-finite points leave no empty elements. The pieces of a series share
    // its colour and label; the ninth series takes the first colour again.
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
      points += (points.empty() ? "" : " ") + fixed(f.sx(x), 2) + "," + fixed(f.sy(y), 2);
    }
    // The last run has no break after it to write it out.
    flush();
  }
  svg += "</g>\n<g class=\"legend\" font-size=\"12\">\n";
  for (size_t i = 0; i < panel.series.size(); ++i) {
    // Starts below the tick labels (17 under the frame) and the x label (34 under it), within the
    // height that frameOf kept free.
    const double y = f.bottom + 50 + static_cast<double>(i) * kLegendRow;
    svg += line(f.left, y - 4, f.left + 24, y - 4, " stroke=\"" + std::string(kColours[i % 8]) + "\" stroke-width=\"2\"") +
           text(f.left + 30, y, "", escape(panel.series[i].label)) + "\n";
  }
  svg += "</g>\n";
}

void drawPanel(std::string& svg, const PlotPanel& panel, int index, double left, double top, double width,
               double height) {
  const Frame f = frameOf(panel, left, top, width, height);
  // Ids are shared by the whole document, so the panel's index keeps one panel from being clipped
  // to another's frame.
  const std::string clip = "plot" + std::to_string(index);
  svg += "<g class=\"panel\">\n";
  svg += text((f.left + f.right) / 2, top + 16, " text-anchor=\"middle\" font-size=\"14\"", escape(panel.title)) + "\n";
  svg += "<clipPath id=\"" + clip + "\"><rect x=\"" + fixed(f.left, 2) + "\" y=\"" + fixed(f.top, 2) + "\" width=\"" +
         fixed(f.right - f.left, 2) + "\" height=\"" + fixed(f.bottom - f.top, 2) + "\"/></clipPath>\n";
  drawTicks(svg, panel, f);
  drawAxes(svg, panel, f, left);
  drawCurves(svg, panel, f, clip);
  svg += "</g>\n";
}
}  // namespace

double TickStep::value() const { return static_cast<double>(mantissa) * powerOfTen(power); }

TickStep niceStep(double lo, double hi, int atMost) {
  if (!(hi > lo) || !std::isfinite(hi - lo)) return {};
  // atMost ticks have atMost - 1 gaps between them; the max keeps the divisor at least 1.
  const double raw = (hi - lo) / std::max(1, atMost - 1);
  TickStep step{1, static_cast<int>(std::floor(std::log10(raw)))};
  // Takes the first candidate that reaches the raw step. For 0 to 37 the raw step is 37 / 9, about
  // 4.1, so 5 is chosen and the ticks run from 0 to 35. The 1e-12 keeps a raw step that rounding
  // put just above a candidate from skipping to the next.
  for (int m : {1, 2, 5, 10})
    if (static_cast<double>(m) * powerOfTen(step.power) >= raw * (1 - 1e-12)) {
      step.mantissa = m;
      break;
    }
  // Keeps the mantissa to 1, 2 or 5: a raw step of 7 gives 10 x 10^0, stored as 1 x 10^1.
  if (step.mantissa == 10) step = {1, step.power + 1};
  return step;
}

std::vector<std::pair<int64_t, double>> ticksOf(double lo, double hi, TickStep step) {
  std::vector<std::pair<int64_t, double>> ticks;
  const double s = step.value();
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || !(s > 0)) return ticks;
  // The tolerance keeps a tick that lies on an end of the range from being lost to rounding.
  const double first = std::ceil(lo / s - 1e-9), last = std::floor(hi / s + 1e-9);
  // Far from zero a step is lost in the numbers' precision: no ticks to tell apart.
  if (std::fabs(first) > 1e15 || std::fabs(last) > 1e15 || last - first > 1000) return ticks;
  // The limits above make the casts fit, and k times a mantissa of at most 5 stays below 2^53, so
  // n is exact as a double. Each value is computed from k, so errors don't add up along the axis.
  for (auto k = static_cast<int64_t>(first); k <= static_cast<int64_t>(last); ++k) {
    const double n = static_cast<double>(k * step.mantissa);
    // Dividing gives the double nearest to the decimal: 3 / 10 is 0.3, while 3 * 0.1 is
    // 0.30000000000000004.
    ticks.push_back({k, step.power >= 0 ? n * powerOfTen(step.power) : n / powerOfTen(-step.power)});
  }
  return ticks;
}

std::string tickLabel(int64_t multiple, TickStep step) {
  // The label is made from this integer's digits and not from the tick's double, so no rounding
  // shows in it.
  int64_t n = multiple * step.mantissa;
  int power = step.power;
  const std::string sign = n < 0 ? kMinus : "";
  std::string digits = formatUint(static_cast<uint64_t>(n < 0 ? -n : n));
  if (power >= -6 && power <= 6) {
    // Decimal: the digits with the point set where the step puts it.
    if (power >= 0) return n == 0 ? "0" : sign + digits + std::string(static_cast<size_t>(power), '0');
    const auto decimals = static_cast<size_t>(-power);
    // Pads so that a digit stands before the point: 5 with power -2 becomes 005, then 0.05. A zero
    // keeps its decimals too, as 0.0 with power -1.
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, ".");
    return (n == 0 ? "" : sign) + digits;
  }
  if (n == 0) return "0";
  // Trailing zeros move into the exponent: 120 with power 7 becomes 12 with power 8, which reads
  // 1.2e9.
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++power;
  }
  const int exponent = power + static_cast<int>(digits.size()) - 1;
  const std::string mantissa = digits.size() > 1 ? digits.substr(0, 1) + "." + digits.substr(1) : digits;
  return sign + mantissa + "e" + (exponent < 0 ? kMinus : "") + formatInt(std::abs(exponent));
}

std::string svgPlot(const std::string& title, const std::vector<PlotPanel>& panels, int width, int height) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
         "\" font-family=\"sans-serif\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + std::to_string(width / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" +
         escape(title) + "</text>\n";
  // The max avoids a division by zero: without panels the result is still a valid page with its
  // title.
  const double panelWidth = static_cast<double>(width) / static_cast<double>(std::max<size_t>(1, panels.size()));
  for (size_t p = 0; p < panels.size(); ++p)
    drawPanel(svg, panels[p], static_cast<int>(p), panelWidth * static_cast<double>(p), 36, panelWidth, height - 36);
  svg += "</svg>\n";
  return svg;
}
