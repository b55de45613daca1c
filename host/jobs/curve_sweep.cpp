/*
 * Measures one transfer curve by running a module instance for a single block. sweepCurve builds
 * the ramp, creates and opens the instance, gives each audio input its status, processes once and
 * copies the output pin's buffer. Each early return sets `failure`, and `step` is told the name of
 * a stage before it begins.
 */
#include "host/jobs/curve_sweep.h"

#include <cstring>

#include "host/hosting/instance.h"

std::vector<float> curveRamp(float lo, float hi, int points) {
  std::vector<float> ramp;
  // From -1 to 1 in 5 points this gives -1, -0.5, 0, 0.5, 1: dividing by points - 1 puts the last
  // sample on hi.
  for (int i = 0; i < points; ++i)
    ramp.push_back(points > 1 ? static_cast<float>(lo + (static_cast<double>(hi) - lo) * i / (points - 1)) : lo);
  return ramp;
}

CurvePoints sweepCurve(ModuleHost& host, const CurveSweep& sweep, const std::vector<std::pair<int, float>>& controls,
                       const std::function<void(const char*)>& step) {
  CurvePoints curve;
  curve.in = curveRamp(sweep.lo, sweep.hi, sweep.points);
  step("makeModule");
  Instance instance(host);
  if (!instance.create(true)) {
    curve.failure = "makeModule(0, 1, ...) answered null";
    return curve;
  }
  step("open");
  instance.setup(sweep.sampleRate, sweep.points);
  instance.open();
  std::vector<HostPin>& pins = instance.pins();
  if (sweep.outputPin < 0 || sweep.outputPin >= static_cast<int>(pins.size()) || sweep.inputPin < 0 ||
      sweep.inputPin >= static_cast<int>(pins.size())) {
    curve.failure = "the host holds fewer pins than the module listed";
    return curve;
  }
  instance.streamingSample = [&](int, int sample) { return curve.in[static_cast<size_t>(sample)]; };
  step("a stream-status event");
  for (size_t p = 0; p < pins.size(); ++p) {
    if (!pins[p].audio || pins[p].output) continue;
    const int pin = static_cast<int>(p);
    if (pin == sweep.inputPin) {
      instance.setStatus(pin, PinStatus::Streaming);
      continue;
    }
    // A pin past the end of staticValues holds 0; of several controls for one pin, the last wins.
    float value = pin < static_cast<int>(sweep.staticValues.size()) ? sweep.staticValues[p] : 0.0f;
    for (const auto& [at, v] : controls)
      if (at == pin) value = v;
    instance.setStatus(pin, PinStatus::OneOff, value);
  }
  step("process");
  if (!instance.process(0, sweep.points)) {
    curve.failure = "the module went to sleep before its input streamed";
    return curve;
  }
  const float* out = pins[static_cast<size_t>(sweep.outputPin)].data();
  for (int i = 0; i < sweep.points; ++i) {
    uint32_t bits;
    // Compared as bits for an exact match: float equality would take 0 and -0 as the same and a
    // NaN as unlike itself.
    std::memcpy(&bits, &out[i], sizeof bits);
    if (bits == kSentinelBits) {
      curve.failure = "the module left output sample " + std::to_string(i) + " of the ramp unwritten";
      return curve;
    }
    curve.out.push_back(out[i]);
  }
  step("close");
  instance.close();
  return curve;
}
