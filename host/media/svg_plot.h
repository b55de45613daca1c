#pragma once
// Line plots as SVG: one or more panels side by side, each with axes, ticks,
// a grid and a legend. The data is drawn as given; nothing is computed.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PlotSeries {
  std::string label;
  std::vector<std::pair<double, double>> points;  // (x, y); a non-finite y breaks the line
};

struct PlotRange {
  double lo = 0, hi = 0;
};

// A second scale along the top and right edges: the same ticks, each
// labelled value x 10^power (volts and their samples: power -1).
struct SecondScale {
  std::string xLabel, yLabel;
  int power = 0;
};

struct PlotPanel {
  std::string title, xLabel, yLabel;
  std::vector<PlotSeries> series;
  // What the axes span (widened to whole ticks); without one, the data's extent.
  std::optional<PlotRange> xRange, yRange;
  bool equalScales = false;  // a unit as long across as up, so that a straight line looks straight
  bool identity = false;     // the line y = x, drawn faintly behind the data
  std::optional<SecondScale> second;
};

// 800 x 600 by default, scalable (a viewBox of the same size).
std::string svgPlot(const std::string& title, const std::vector<PlotPanel>& panels, int width = 800,
                    int height = 600);

// An axis's tick step: 1, 2 or 5 times a power of ten, so that a tick's value
// is a whole multiple of it and its label is exact.
struct TickStep {
  int mantissa = 1;  // 1, 2 or 5
  int power = 0;
  double value() const;
};
// The smallest such step that puts at most `atMost` ticks from lo to hi.
TickStep niceStep(double lo, double hi, int atMost = 10);
// The ticks from lo to hi: (whole multiple of the step, value).
std::vector<std::pair<int64_t, double>> ticksOf(double lo, double hi, TickStep step);
// A tick's label: `multiple` steps, as few decimals as the step needs, an
// exponent where the number would be long, and a true minus sign.
std::string tickLabel(int64_t multiple, TickStep step);
