#pragma once
// Line plots as SVG: one or more panels side by side, each with axes, ticks,
// a grid and a legend. The data is drawn as given; nothing is computed.
#include <string>
#include <utility>
#include <vector>

struct PlotSeries {
  std::string label;
  std::vector<std::pair<double, double>> points;  // (x, y); a non-finite y breaks the line
};

struct PlotPanel {
  std::string title, xLabel, yLabel;
  std::vector<PlotSeries> series;
};

// 800 x 600 by default, scalable (a viewBox of the same size).
std::string svgPlot(const std::string& title, const std::vector<PlotPanel>& panels, int width = 800,
                    int height = 600);

// Tick positions for an axis from lo to hi: steps of 1, 2 or 5 times a power of ten.
std::vector<double> niceTicks(double lo, double hi, int atMost = 10);
