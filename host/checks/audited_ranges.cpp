/*
 * Drives an instance through lists of (offset, count) calls, one beginBlock per list, then turns
 * the audit it gathered into failures and warnings, so runRanges has to come before reportAudit on
 * the same instance.
 */
#include "host/checks/audited_ranges.h"

#include "host/checks/workout.h"

void runRanges(Instance& instance, const std::vector<Ranges>& blocks) {
  for (int pin : audioInputs(instance))
    if (instance.pins()[pin].status != PinStatus::Streaming) instance.setStatus(pin, PinStatus::Streaming);
  for (const Ranges& block : blocks) {
    instance.beginBlock();
    for (auto [offset, count] : block) instance.process(offset, count);
  }
}

std::vector<Ranges> hostBlocks(int32_t n) {
  // An odd n leaves the larger part to the second call, so 7 splits into 3 and 4; n = 1 gives 0
  // and 1.
  const int32_t half = n / 2;
  return {{{0, n}, {n, 0}},
          {{0, 0}, {0, 1}, {1, 0}, {1, n - 1}},
          {{0, half}, {half, 0}, {half, n - half}},
          {{0, n - 1}, {n - 1, 1}, {n, 0}}};
}

void reportAudit(CheckContext& c, const BufferAudit& a, const AuditRules& rules) {
  if (rules.outside && a.outsideWrites > 0) c.fail(a.firstOutside);
  if (rules.unwritten && a.unwritten > 0) c.fail(a.firstUnwritten);
  if (rules.inputs && a.inputsChanged > 0) c.fail("an input buffer was changed: " + a.firstInputChanged);
  if (rules.nonFinite && a.nonFinite > 0) c.fail("a non-finite output: " + a.firstNonFinite);
  if (rules.nonFinite && a.denormal > 0) c.warn("a denormal output: " + a.firstDenormal);
}
