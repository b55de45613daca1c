/*
 * Plays lists of (offset, count) ranges through an instance, one list per block, and passes the
 * buffer audit's findings of the chosen kinds on to the check as failures or warnings.
 */
#include "host/checks/audited_ranges.h"

#include <algorithm>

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
  // Rounds down, so an odd n splits unevenly: 7 gives 3 and 4, 1 gives 0 and 1.
  const int32_t half = n / 2;
  return {{{0, n}, {n, 0}},
          {{0, 0}, {0, 1}, {1, 0}, {1, n - 1}},
          {{0, half}, {half, 0}, {half, n - half}},
          {{0, n - 1}, {n - 1, 1}, {n, 0}}};
}

void reportAudit(CheckContext& c, const BufferAudit& audit, std::initializer_list<AuditKind> kinds) {
  for (const AuditFinding& found : audit.findings()) {
    if (std::find(kinds.begin(), kinds.end(), found.kind) == kinds.end()) continue;
    if (found.severity == AuditSeverity::Fail)
      c.fail(found.text);
    else
      c.warn(found.text);
  }
}
