/*
 * Compares each audio pin's storage, guard samples included, with a copy taken before the process
 * call, and sorts what it finds into kinds of fault. audit() looks at one call and adds to
 * tallies_, which keep a count and the first example of each kind; findings() turns the tallies
 * into text without resetting them. Unwritten samples are recognised by a sentinel value, so the
 * output buffers have to hold it before the call.
 */
#include "host/hosting/buffer_audit.h"

#include <fmt/format.h>

#include <cmath>

#include "host/hosting/module_host.h"
#include "host/text/format.h"

void BufferAudit::audit(const std::vector<HostPin>& pins, const std::vector<std::vector<float>>& before,
                        const std::vector<std::string>& labels, int32_t blockSize, int32_t offset, int32_t count) {
  auto& [outside, unwritten, inputChanged, nonFinite, denormal] = tallies_;  // in the order of AuditKind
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
      // Storage begins with guard samples, so index 0 is sample -kGuardSamples and index
      // kGuardSamples is sample 0. With offset 16 and count 32, samples 16 to 47 are in range.
      const int sample = i - kGuardSamples;
      const bool inRange = sample >= offset && sample < offset + count;
      // Words are compared because a NaN is unequal to itself as a float and would look changed.
      const bool changed = wordOf(all[i]) != wordOf(was[i]);
      if (pin.output) {
        if (!inRange && changed && outsideHere++ == 0) firstOut = sample;
        if (inRange && isSentinel(all[i])) ++unwrittenHere;
        if (inRange && !isSentinel(all[i])) {
          const float v = all[i];
          if (!std::isfinite(v) && nonFinite.count++ == 0)
            nonFinite.first = fmt::format("{} sample {} is {}{}", name, sample, formatFloat(v), at);
          if (std::fpclassify(v) == FP_SUBNORMAL && denormal.count++ == 0)
            denormal.first = fmt::format("{} sample {} is {}{}", name, sample, formatFloat(v), at);
        }
      } else if (changed) {
        // An input changed anywhere in its block counts as InputChanged, whatever the offset and
        // count; writes to its guard samples count as Outside.
        const bool guard = sample < 0 || sample >= blockSize;
        if (guard && outsideHere++ == 0) firstOut = sample;
        if (!guard && changedHere++ == 0 && inputChanged.count == 0)
          inputChanged.first = fmt::format("{} sample {}{}", name, sample, at);
      }
    }
    // The totals are added only after these examples are made, since a count of 0 is what marks
    // the first pin at fault.
    if (outsideHere > 0 && outside.count == 0)
      outside.first = fmt::format("{}: wrote sample {}, outside the range{}{}", name, firstOut, at,
                                  outsideHere > 1 ? fmt::format("; {} such samples in that call", outsideHere) : "");
    if (unwrittenHere > 0 && unwritten.count == 0)
      unwritten.first = fmt::format("{}: {} of {} samples left unwritten{}", name, unwrittenHere, count, at);
    outside.count += outsideHere;
    unwritten.count += unwrittenHere;
    inputChanged.count += changedHere;
  }
}

namespace {
// What a finding says before its first example; those of writes outside the
// range and of unwritten samples say it themselves.
const char* lead(AuditKind kind) {
  switch (kind) {
    case AuditKind::Outside:
    case AuditKind::Unwritten: return "";
    case AuditKind::InputChanged: return "an input buffer was changed: ";
    case AuditKind::NonFinite: return "a non-finite output from finite inputs: ";
    case AuditKind::Denormal: return "a denormal output: ";
  }
  return "";
}
}  // namespace

std::vector<AuditFinding> BufferAudit::findings() const {
  std::vector<AuditFinding> found;
  for (size_t k = 0; k < tallies_.size(); ++k) {
    if (tallies_[k].count == 0) continue;
    const auto kind = static_cast<AuditKind>(k);
    // A denormal output costs time, not correctness.
    const AuditSeverity severity = kind == AuditKind::Denormal ? AuditSeverity::Warn : AuditSeverity::Fail;
    found.push_back({kind, severity, tallies_[k].count, lead(kind) + tallies_[k].first});
  }
  return found;
}
