#pragma once
// Measured transfer curves as a person reads them: both axes in volts with
// the sample as a second scale, one range for every panel, and both axes on
// one scale wherever the output's span allows it.
#include <string>
#include <vector>

#include "host/jobs/curve_sweep.h"
#include "host/media/svg_plot.h"

struct MeasuredCurve {
  std::string label;
  CurvePoints points;
};

struct MeasuredPanel {
  std::string title;
  std::vector<MeasuredCurve> curves;
};

// Beyond this ratio of the output's span to the input's, one scale would
// squeeze the input axis into a sliver; each axis then gets its own.
inline constexpr double kMostStretch = 4;

struct CurvePicture {
  std::vector<PlotPanel> panels;
  bool equalScales = false;
  double stretch = 0;                // what the output spans over what the input spans
  std::vector<std::string> blank;    // curves without a finite output: nothing of them drawn
  bool empty() const;                // no curve has a point to draw
};

// input, output: the pins' names; lo, hi: the ramp's ends as samples.
CurvePicture curvePicture(const std::vector<MeasuredPanel>& measured, const std::string& input,
                          const std::string& output, float lo, float hi);

// The volts a person reads for a sample, at the sample's own precision: "5", not "5.0000001".
float voltsOf(float sample);
// "Drive = -2.5 V"
std::string voltsSetting(const std::string& pin, float sample);
