/*
 * Compares each audio pin's storage after a process call with a copy taken before it, sample by
 * sample, guard areas included. Outputs are checked for stray writes, gaps and odd values, inputs
 * for changes. Counts add up over calls, while each example text is set only once.
 */
#include "host/hosting/buffer_audit.h"

#include <fmt/format.h>

#include <cmath>

#include "host/hosting/module_host.h"
#include "host/text/format.h"

void BufferAudit::audit(const std::vector<HostPin>& pins, const std::vector<std::vector<float>>& before,
                        const std::vector<std::string>& labels, int32_t blockSize, int32_t offset, int32_t count) {
  ++calls;
  const std::string at = fmt::format(" (offset {}, count {}, block size {})", offset, count, blockSize);
  for (size_t p = 0; p < pins.size(); ++p) {
    const HostPin& pin = pins[p];
    if (!pin.audio) continue;
    const std::string& name = labels[p];
    const float* all = pin.storage.data();
    const float* was = before[p].data();
    const int total = static_cast<int>(pin.storage.size());
    int outsideHere = 0, unwrittenHere = 0, changedHere = 0, firstOut = 0;
    for (int i = 0; i < total; ++i) {
      // Sample 0 lies behind the leading guard, so negative numbers are guard samples. For offset
      // 16 and count 8, samples 16 to 23 are in range.
      const int sample = i - kGuardSamples;
      const bool inRange = sample >= offset && sample < offset + count;
      // Compared as bits, because a NaN never equals itself and 0.0 equals -0.0.
      const bool changed = wordOf(all[i]) != wordOf(was[i]);
      if (pin.output) {
        if (!inRange && changed && outsideHere++ == 0) firstOut = sample;
        if (inRange && isSentinel(all[i])) ++unwrittenHere;
        if (inRange && !isSentinel(all[i])) {
          const float v = all[i];
          if (!std::isfinite(v) && nonFinite++ == 0)
            firstNonFinite = fmt::format("{} sample {} is {}{}", name, sample, formatFloat(v), at);
          if (std::fpclassify(v) == FP_SUBNORMAL && denormal++ == 0)
            firstDenormal = fmt::format("{} sample {} is {}{}", name, sample, formatFloat(v), at);
        }
      } else if (changed) {
        const bool guard = sample < 0 || sample >= blockSize;
        if (guard && outsideHere++ == 0) firstOut = sample;
        if (!guard && changedHere++ == 0 && inputsChanged == 0)
          firstInputChanged = fmt::format("{} sample {}{}", name, sample, at);
      }
    }
    // The totals must be added after these tests, or the first fault would find its counter
    // already above zero and leave no example.
    if (outsideHere > 0 && outsideWrites == 0)
      firstOutside = fmt::format("{}: wrote sample {}, outside the range{}{}", name, firstOut, at,
                                 outsideHere > 1 ? fmt::format("; {} such samples in that call", outsideHere) : "");
    if (unwrittenHere > 0 && unwritten == 0)
      firstUnwritten = fmt::format("{}: {} of {} samples left unwritten{}", name, unwrittenHere, count, at);
    outsideWrites += outsideHere;
    unwritten += unwrittenHere;
    inputsChanged += changedHere;
  }
}
