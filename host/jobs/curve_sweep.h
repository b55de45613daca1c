#pragma once
// Transfer curves measured, not computed: a fresh instance per setting, its
// controls static at the setting's values, a ramp streamed into the input,
// and the output read back from the real process entry.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/hosting/module_host.h"

struct CurveSweep {
  int inputPin = 0;   // host indices
  int outputPin = -1;
  float lo = -1, hi = 1;  // the ramp's ends, as samples
  int points = 512;   // also the block size: the ramp is one block
  float sampleRate = 48000;
  std::vector<float> staticValues;  // by host pin: what each other input holds
};

struct CurvePoints {
  std::vector<float> in, out;
  std::string failure;  // why there is no curve; empty when there is
};

// The ramp: `points` samples evenly from lo to hi (one point: lo).
std::vector<float> curveRamp(float lo, float hi, int points);

// `controls` overrides staticValues for some pins: (host pin, value).
CurvePoints sweepCurve(ModuleHost& host, const CurveSweep& sweep, const std::vector<std::pair<int, float>>& controls,
                       const std::function<void(const char* step)>& step);
