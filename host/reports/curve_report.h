#pragma once
// What curve tells: its settings first, so that a run can be repeated, and
// then what it drew. Levels in volts, with the samples a host feeds.
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/jobs/curve_picture.h"

struct CurveSettings {
  std::string library, digest, module, identifier, input, output;
  float lo = 0, hi = 0;  // the ramp's ends, as samples
  int64_t points = 0;
  std::vector<std::pair<std::string, float>> defaults;  // the other inputs and the samples they hold
  std::vector<std::string> warnings;  // about the levels typed, each a line
};
void writeCurveSettings(std::ostream& out, const CurveSettings& settings);
// The picture's panels by title, each with the labels of its curves, and
// the controls left without a panel, as they draw one curve at every level.
void writeCurveOutcome(std::ostream& out, const std::string& path, int64_t points, const CurvePicture& picture,
                       const std::vector<std::string>& alike = {});
