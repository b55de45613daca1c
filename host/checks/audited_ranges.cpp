#include "host/checks/audited_ranges.h"

#include <algorithm>

#include "host/checks/workout.h"

namespace {
// What a check says before the example; those of writes outside the range
// and unwritten samples say it themselves.
const char* lead(AuditKind kind) {
  switch (kind) {
    case AuditKind::Outside:
    case AuditKind::Unwritten: return "";
    case AuditKind::InputChanged: return "an input buffer was changed: ";
    case AuditKind::NonFinite: return "a non-finite output: ";
    case AuditKind::Denormal: return "a denormal output: ";
  }
  return "";
}
}  // namespace

void runRanges(Instance& instance, const std::vector<Ranges>& blocks) {
  for (int pin : audioInputs(instance))
    if (instance.pins()[pin].status != PinStatus::Streaming) instance.setStatus(pin, PinStatus::Streaming);
  for (const Ranges& block : blocks) {
    instance.beginBlock();
    for (auto [offset, count] : block) instance.process(offset, count);
  }
}

std::vector<Ranges> hostBlocks(int32_t n) {
  const int32_t half = n / 2;
  return {{{0, n}, {n, 0}},
          {{0, 0}, {0, 1}, {1, 0}, {1, n - 1}},
          {{0, half}, {half, 0}, {half, n - half}},
          {{0, n - 1}, {n - 1, 1}, {n, 0}}};
}

void reportAudit(CheckContext& c, const BufferAudit& audit, std::initializer_list<AuditKind> kinds) {
  for (const AuditFinding& found : audit.findings()) {
    if (std::find(kinds.begin(), kinds.end(), found.kind) == kinds.end()) continue;
    const std::string line = lead(found.kind) + found.example;
    if (found.severity == AuditSeverity::Fail)
      c.fail(line);
    else
      c.warn(line);
  }
}
