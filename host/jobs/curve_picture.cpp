/*
 * Turns measured sample curves into plot panels in volts. It goes over the curves twice: the first
 * pass widens one output range over all panels, the second builds the panels, each of which copies
 * that range and the choice of scales, so both must be settled before the first panel is made.
 * Points that are not finite stay in their series but do not widen the range.
 */
#include "host/jobs/curve_picture.h"

#include <algorithm>
#include <cmath>

#include "host/text/volts.h"
#include "host/text/format.h"

namespace {
// The outputs' finite extent, widened to take in `into`.
void takeIn(PlotRange& into, const std::vector<float>& volts) {
  for (float v : volts)
    if (std::isfinite(v)) {
      into.lo = std::min(into.lo, static_cast<double>(v));
      into.hi = std::max(into.hi, static_cast<double>(v));
    }
}

std::vector<float> voltsOfAll(const std::vector<float>& samples) {
  std::vector<float> out;
  for (float s : samples) out.push_back(voltsOf(s));
  return out;
}
}  // namespace

float voltsOf(float sample) { return static_cast<float>(volts::ofSample(sample)); }

std::string voltsSetting(const std::string& pin, float sample) {
  return pin + " = " + formatFloat(voltsOf(sample)) + " V";
}

bool CurvePicture::empty() const {
  for (const PlotPanel& p : panels)
    for (const PlotSeries& s : p.series)
      for (const auto& [x, y] : s.points)
        if (std::isfinite(x) && std::isfinite(y)) return false;
  return true;
}

CurvePicture curvePicture(const std::vector<MeasuredPanel>& measured, const std::string& input,
                          const std::string& output, float lo, float hi) {
  CurvePicture picture;
  // The identity's square is always in view: a transfer curve is read against it.
  const PlotRange x{voltsOf(lo), voltsOf(hi)};
  PlotRange y = x;
  for (const MeasuredPanel& m : measured)
    for (const MeasuredCurve& c : m.curves) takeIn(y, voltsOfAll(c.points.out));
  // The output range starts as the input's, so with lo below hi the ratio is at least 1. Samples
  // -0.5 to 0.5 span 10 V; outputs from -20 V to 20 V give 40 / 10 = 4, which still keeps equal
  // scales.
  picture.stretch = (y.hi - y.lo) / (x.hi - x.lo);
  picture.equalScales = picture.stretch <= kMostStretch;
  for (const MeasuredPanel& m : measured) {
    PlotPanel panel{m.title, input + " (V)", output + " (V)", {}, x, y, picture.equalScales, true,
                    SecondScale{input + " (sample)", output + " (sample)", -1}};
    for (const MeasuredCurve& c : m.curves) {
      PlotSeries series{c.label, {}};
      // One point finite on both axes is enough. A curve with no points counts as blank too, and
      // its series still joins the panel.
      bool drawn = false;
      for (size_t i = 0; i < c.points.in.size() && i < c.points.out.size(); ++i) {
        const float vx = voltsOf(c.points.in[i]), vy = voltsOf(c.points.out[i]);
        drawn = drawn || (std::isfinite(vx) && std::isfinite(vy));
        series.points.push_back({vx, vy});
      }
      if (!drawn) picture.blank.push_back(c.label);
      panel.series.push_back(series);
    }
    picture.panels.push_back(panel);
  }
  return picture;
}
