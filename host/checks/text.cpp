// The text channel from an instance's audio part to its GUI part.
#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/text/format.h"
#include "host/checks/workout.h"

namespace {
// Sets `s` even when it returns null, so callers test the instance, not the session. The workout
// is already done on return, and the texts can be looked at directly.
std::unique_ptr<Instance> talk(CheckContext& c, Session*& s) {
  s = c.load();
  if (s == nullptr) return nullptr;
  auto instance = openInstance(c, *s);
  if (!instance) return nullptr;
  runWorkout(*instance);
  return instance;
}

void byteCount(CheckContext& c) {
  Session* s;
  auto instance = talk(c, s);
  if (!instance) return;
  expectNoFaults(c, *s->host, {Fault::Text});
  // With no text sent there was no byte count to judge, so a pass would claim too much.
  if (!c.failed() && instance->textsSent().empty()) c.skip("the audio part sent no text");
}

void delivery(CheckContext& c) {
  Session* s;
  auto instance = talk(c, s);
  if (!instance) return;
  if (instance->gui() == nullptr) return c.skip("the library has no GUI part");
  if (instance->textsSent().empty()) return c.skip("the audio part sent no text");
  c.expect(instance->textsDelivered().size() == instance->textsSent().size(),
           fmt::format("{} texts sent, {} delivered", instance->textsSent().size(), instance->textsDelivered().size()));
  // Closed before the faults are read, so that calls made to the host while closing are judged
  // too.
  instance->close();
  expectNoFaults(c, *s->host, {Fault::PinIndex, Fault::UnknownOp, Fault::UnknownRecord});
}
}  // namespace

// These names carry their category already, as they go into the list as they stand.
void addTextChecks(std::vector<Check>& checks) {
  checks.push_back({"text.byte-count", "texts for the GUI part come with their byte count, terminator included", byteCount});
  checks.push_back({"text.gui-delivery", "texts reach the instance's GUI part, whose pin values name listed pins", delivery});
}
