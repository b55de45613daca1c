// Stream status and sleep.
#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/text/format.h"
#include "host/checks/workout.h"

namespace {
// The most blocks a part is given to ask for sleep once its inputs are static.
constexpr int kSettleBlocks = 16;

void sleepHonoured(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  streamBlocks(*instance, 2);
  // A part need not sleep, so this is a skip; sleepWhenStatic warns of the same outcome.
  if (!settle(*instance, kSettleBlocks)) return c.skip("the part never asked for sleep");
  const std::vector<int> inputs = audioInputs(*instance);
  // A part called while it asked for sleep asks again.
  const int before = instance->sleepRequests();
  // The count is taken before the call, so only a new request passes. The `true` has the part
  // called although it sleeps; the call further down goes without it, and its answer tells whether
  // the host woke the part by itself.
  instance->beginBlock();
  instance->process(0, instance->blockSize(), true);
  c.expect(instance->sleepRequests() > before, "called again after asking for sleep, the part did not ask again");
  // The next status change brings it back to work.
  if (inputs.empty()) return;
  // One input is enough to wake the part. A module without audio inputs has none to change, so the
  // check ends before this.
  instance->setStatus(inputs.front(), PinStatus::Streaming);
  instance->beginBlock();
  c.expect(instance->process(0, instance->blockSize()), "the host did not call the part after a status change");
}

void outputStatus(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  runWorkout(*instance);
  expectNoFaults(c, *s->host, {Fault::OutputStatus});
}

void outputsReported(CheckContext& c) {
  // A host learns whether an output streams only from these reports.
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  // Both skips come before the workout: without an input to stream or an output to report on,
  // silence would mean nothing.
  if (audioInputs(*instance).empty()) return c.skip("the module has no audio input to stream");
  if (!hasAudioOutput(*instance)) return c.skip("the module has no audio output");
  runWorkout(*instance);
  for (int pin = 0; pin < static_cast<int>(instance->pins().size()); ++pin) {
    const HostPin& p = instance->pins()[static_cast<size_t>(pin)];
    if (!p.audio || !p.output) continue;
    bool reported = false;
    // The first of each report's pair is the pin's index in the instance's list. One report at any
    // time during the workout is enough, whatever status it gave.
    for (const auto& report : instance->statusReports()) reported = reported || report.first == pin;
    // The loop goes on after a warning, but the context keeps the message of the first silent
    // output.
    if (!reported) c.warn(fmt::format("{} never reported a stream status", instance->pinLabel(pin)));
  }
}

void sleepWhenStatic(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  streamBlocks(*instance, 2);
  if (!settle(*instance, kSettleBlocks))
    c.warn(fmt::format("with every input static the part never asked for sleep in {} blocks", kSettleBlocks));
}
}  // namespace

CheckTable streamChecks() {
  return {Category::Stream,
          {
              {"sleep-honoured", "a sleeping part asks again when called; a status change wakes it", sleepHonoured},
              {"output-status", "status reports name an output pin, a stream status and a clock the host gave out", outputStatus},
              {"outputs-reported", "every audio output gets a stream status while inputs stream and stop (warns when not)", outputsReported},
              {"sleeps-when-static", "with every input static the part asks for sleep (warns when not)", sleepWhenStatic},
          }};
}
