// Lifecycle: open, process, status change, sleep, close, and the routine notice.
#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/checks/workout.h"
#include "host/hosting/op_names.h"
#include "host/text/format.h"

namespace {
// Takes a part through its life stages and watches the answer to Open and the faults the host has
// recorded. Checks that need a part before its opening use createInstance; the others start from
// loadAndOpen. Several have no expectation after the last step: there the sequence itself is the
// test, and a finding has to come from the calls made on the way.
void openClose(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  auto instance = createInstance(c, *s);
  if (!instance) return;
  const int32_t answer = s->host->audioDispatch(instance->audio(), AudioOp::Open, 0, 0, nullptr, 0.0f);
  c.expect(answer == 0, fmt::format("{} answered {}, not 0", AudioOp::Open, answer));
}

void processBeforeOpen(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  auto instance = createInstance(c, *s);
  if (!instance) return;
  // Comes before open on purpose; the block streamed after opening shows that the part still runs.
  instance->process(0, instance->blockSize());
  instance->open();
  streamBlocks(*instance, 1);
}

void fullLife(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  runWorkout(*instance);
  instance->close();
}

void routineNotice(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  runWorkout(*instance);
  expectNoFaults(c, *s->host, {Fault::RoutineNotice});
}

void events(CheckContext& c) {
  // Events of types the part does not handle, and data events, change nothing a host can see.
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  streamBlocks(*instance, 1);
  // Sent between two streamed blocks and stamped with the instance's current clock, so the part
  // meets them while running. The list includes a negative type.
  for (int32_t type : {1, 2, 3, 20, 22, 100, -1}) instance->sendEvent(type, 5, 0x12345678, nullptr, instance->clock());
  streamBlocks(*instance, 1);
}

void hostOps(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  runWorkout(*instance);
  // Closes first, so that host calls made during closing are among the faults read below.
  instance->close();
  // Unknown codes only warn, with the text of the first ones; the two faults on the next line are
  // failures.
  if (s->host->faultCount(Fault::UnknownOp) > 0) c.warn(s->host->firstFaults(Fault::UnknownOp));
  expectNoFaults(c, *s->host, {Fault::ScratchArea, Fault::UnknownRecord});
}
}  // namespace

void addLifecycleChecks(std::vector<Check>& checks) {
  checks.push_back({"lifecycle.open-close", "open answers 0; the part closes after it", openClose});
  checks.push_back({"lifecycle.process-before-open", "the process entry may be called before open", processBeforeOpen});
  checks.push_back({"lifecycle.full", "streaming, inputs turning static, sleep, a one-off change, streaming again, close", fullLife});
  checks.push_back({"lifecycle.routine-notice", "every change of the record's process comes with ProcessFunctionChanged", routineNotice});
  checks.push_back({"lifecycle.other-events", "event types the part does not handle change nothing", events});
  checks.push_back({"lifecycle.host-ops", "host calls carry the part's own record and known codes (unknown codes warn)", hostOps});
}
