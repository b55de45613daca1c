// Lifecycle: open, process, status change, sleep, close, and the routine notice.
#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/checks/twins.h"
#include "host/checks/workout.h"
#include "host/hosting/op_names.h"
#include "host/text/format.h"

namespace {
// Open goes through the raw dispatcher rather than the instance's own open(), because the
// dispatcher's answer is what this check judges.
void openClose(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  auto instance = createInstance(c, *s);
  if (!instance) return;
  const int32_t answer = s->host->audioDispatch(instance->audio(), AudioOp::Open, 0, 0, nullptr, 0.0f);
  c.expect(answer == 0, fmt::format("{} answered {}, not 0", AudioOp::Open, answer));
}

// Two instances are made and only one gets the early process call. The record is compared right
// after that call, then both are opened and streamed against each other, so a change the record
// doesn't show can still turn up in the samples.
void processBeforeOpen(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  auto early = createInstance(c, *s);
  if (!early) return;
  Twin spared(c, {}, false);
  if (!spared) return;
  // A copy by value, since the part may write to the live record during the call.
  const AudioPlugRecord before = *early->audio();
  early->process(0, early->blockSize());
  if (!c.expect(recordDifference(*early->audio(), before).empty(),
                "process before open changed the record: " + recordDifference(*early->audio(), before)))
    return;
  spared->beginBlock();  // the host's clock ran on for both; only the call was spared
  // Neither instance was open until now; opening both after the early call leaves that call as the
  // one difference between them.
  early->open();
  spared->open();
  const std::string difference = twinDifference(*early, *spared, c.seed());
  c.expect(difference.empty(), "after a process call before open, " + difference);
}

void fullLife(CheckContext& c) {
  Session* s;
  // loadAndOpen also fills in s, which starts uninitialised, so s may be read only once the
  // instance is known to be there.
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  Twin twin(c);
  if (!twin) return;
  // Statuses, sleep and the one-off change are the host's word on the samples:
  // after them the part streams as one that only ever streamed the same samples.
  TwinRun run(*instance, *twin, {"a part given the same samples that only ever streamed", true, true}, c.seed());
  // Judging is off while the workout drives both parts; the verdict comes from twinDifference
  // afterwards, on the same run.
  run.judging = false;
  runWorkout(run);
  const std::string difference = twinDifference(run);
  c.expect(difference.empty(), "after the whole workout, " + difference);
  expectNoFaults(c, *s->host, {Fault::EventWritten});
  instance->close();
}

void openTwice(CheckContext& c) {
  Session* s;
  auto twice = loadAndOpen(c, s);
  if (!twice) return;
  Twin once(c);
  if (!once) return;
  // loadAndOpen has already opened this part, so this is the second open, while the twin has had
  // one.
  twice->open();
  const std::string difference = twinDifference(*twice, *once, c.seed());
  c.expect(difference.empty(), "opened twice, " + difference);
}

void routineNotice(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  // No twin is needed: the host logs a fault during the workout, and the check only reads that log
  // afterwards.
  runWorkout(*instance);
  expectNoFaults(c, *s->host, {Fault::RoutineNotice});
}

void events(CheckContext& c) {
  // Events of types the part does not handle, and data events, change nothing a host can see.
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  Twin spared(c);
  if (!spared) return;
  // Both stream the same block first; only the events are spared the twin.
  TwinRun run(*instance, *spared, {"a part that was spared them"}, c.seed());
  run.judging = false;
  run.streamAll();
  run.block();
  // Taken after the shared block, so any later difference in the record comes from the events and
  // not from streaming.
  const AudioPlugRecord before = *instance->audio();
  for (int32_t type : {1, 2, 3, 20, 22, 100, -1}) {
    instance->sendEvent(type, 5, 0x12345678, nullptr, instance->clock());
    const std::string changed = recordDifference(*instance->audio(), before);
    // Each event is compared with the same snapshot, so the loop stops at the first change; going
    // on would blame later events for it.
    if (!c.expect(changed.empty(), fmt::format("an event {} changed the record: {}", static_cast<ModuleEventType>(type), changed))) return;
  }
  if (!expectNoFaults(c, *s->host, {Fault::EventWritten})) return;
  const std::string difference = twinDifference(run);
  c.expect(difference.empty(), "after events of other types, " + difference);
}

void hostOps(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  runWorkout(*instance);
  // Closed before the faults are read, so host calls the part makes while closing are judged too.
  instance->close();
  // An unknown code only warns. If the next line then fails the check, the failure replaces the
  // warning, since the context keeps the gravest status.
  if (s->host->faultCount(Fault::UnknownOp) > 0) c.warn(s->host->firstFaults(Fault::UnknownOp));
  expectNoFaults(c, *s->host, {Fault::ScratchArea, Fault::UnknownRecord});
}
}  // namespace

// The catalogue puts the category's name before each entry's, so "full" is selected and reported
// as "lifecycle.full".
CheckTable lifecycleChecks() {
  return {Category::Lifecycle,
          {
              {"open-close", "open answers 0; the part closes after it", openClose},
              {"process-before-open", "the process entry may be called before open and changes nothing", processBeforeOpen},
              {"full", "streaming, inputs turning static, sleep, a one-off change, then streaming as a part that only ever streamed the same samples; events stay unwritten", fullLife},
              {"open-twice", "a part opened twice streams as one opened once fed the same", openTwice},
              {"routine-notice", "every change of the record's process comes with ProcessFunctionChanged", routineNotice},
              {"other-events", "event types the part does not handle change nothing, and no event is written", events},
              {"host-ops", "host calls carry the part's own record and known codes (unknown codes warn)", hostOps},
          }};
}
