// NaN, infinity and denormal inputs: the part keeps the buffer contract.
#include <cmath>
#include <limits>

#include "host/checks/audited_ranges.h"
#include "host/checks/checks.h"
#include "host/checks/workout.h"

namespace {
// Drives one instance through streaming, settling and one-off status changes with the value on its
// inputs, then reports once at the end. The default audit kinds leave out non-finite and denormal
// outputs, so passing the value through is no failure.
void feed(CheckContext& c, float special) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  // Blocks of only the value, then the value among ordinary samples.
  instance->streamingSample = [special](int, int) { return special; };
  runRanges(*instance, {{{0, instance->blockSize()}}, {{0, 1}, {1, instance->blockSize() - 1}}});
  // Neighbouring pins get the value at different samples: pin 0 at 0, 3, 6, pin 1 at 2, 5, 8.
  instance->streamingSample = [special](int pin, int i) { return (i + pin) % 3 == 0 ? special : 0.25f; };
  runRanges(*instance, {{{0, instance->blockSize()}}});
  // Status changes while the inputs hold the value.
  settle(*instance, 4, special);
  for (int pin : audioInputs(*instance)) instance->setStatus(pin, PinStatus::OneOff, special);
  instance->beginBlock();
  instance->process(0, instance->blockSize());
  instance->close();
  reportAudit(c, instance->audit());
}

void nan(CheckContext& c) { feed(c, std::numeric_limits<float>::quiet_NaN()); }
void negativeNan(CheckContext& c) { feed(c, -std::numeric_limits<float>::quiet_NaN()); }
void infinity(CheckContext& c) {
  feed(c, std::numeric_limits<float>::infinity());
  // Each feed opens an instance of its own, so the second sign does not continue from the first;
  // it is left out once the first has failed.
  if (!c.failed()) feed(c, -std::numeric_limits<float>::infinity());
}
void denormal(CheckContext& c) {
  feed(c, std::numeric_limits<float>::denorm_min());
  // Its magnitude is below the smallest normal float, about 1.18e-38, so it is denormal too.
  if (!c.failed()) feed(c, -1e-40f);
}
}  // namespace

CheckTable inputChecks() {
  return {Category::Inputs,
          {
              {"nan", "NaN inputs, streaming and static", nan},
              {"negative-nan", "NaN inputs with the sign bit set", negativeNan},
              {"infinity", "infinite inputs of both signs", infinity},
              {"denormal", "denormal inputs of both signs", denormal},
          }};
}
