// Buffer hygiene: outputs pre-filled with a sentinel, guard zones around
// every buffer, inputs compared after each call, suspicious output values.
#include <cmath>

#include "host/checks/buffer_audit.h"
#include "host/checks/checks.h"
#include "host/checks/workout.h"

namespace {
// Whole blocks, halves and a ragged range, streaming and then static until sleep.
void hygieneRun(CheckContext& c, void (*report)(CheckContext&, Instance&)) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  const int32_t n = instance->blockSize();
  runRanges(*instance, {{{0, n}}, {{0, n / 2}, {n / 2, n - n / 2}}, {{3, 17}, {20, n - 21}}, {{0, n}}});
  settle(*instance, 8);
  report(c, *instance);
}

void outside(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) { reportAudit(c, i.audit(), {true, false, false, false}); });
}
void unwritten(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) {
    if (!hasAudioOutput(i)) return c.skip("the module has no audio output");
    reportAudit(c, i.audit(), {false, true, false, false});
  });
}
void inputs(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) { reportAudit(c, i.audit(), {false, false, true, false}); });
}
void values(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) {
    if (!hasAudioOutput(i)) return c.skip("the module has no audio output");
    reportAudit(c, i.audit(), {false, false, false, true});
  });
}
}  // namespace

void addBufferChecks(std::vector<Check>& checks) {
  checks.push_back({"buffers.outside-range", "nothing is written outside the range asked for, guard zones included", outside});
  checks.push_back({"buffers.unwritten", "every output sample of the range is written", unwritten});
  checks.push_back({"buffers.inputs-unchanged", "input buffers are left as the host filled them", inputs});
  checks.push_back({"buffers.output-values", "outputs from inputs in -1 ... 1 are finite (denormals warn)", values});
}
