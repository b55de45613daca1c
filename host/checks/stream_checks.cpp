// Stream status and sleep.
#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/checks/twins.h"
#include "host/checks/workout.h"
#include "host/text/format.h"
#include "host/text/volts.h"

namespace {
// The most blocks a part is given to ask for sleep once its inputs are static.
constexpr int kSettleBlocks = 16;

// Block sizes and each block's calls; the seed changes the samples, never these.
struct SleepCase {
  int32_t blockSize;
  Ranges ranges;
};
const SleepCase kSleepCases[] = {{256, {}}, {97, {{0, 40}, {40, 57}}}};

// A level as a person reads it.
std::string volts(float sample) { return formatFloat(static_cast<float>(volts::ofSample(sample))) + " V"; }

// Blocks until the inputs have just turned negative, at least `spans` sign
// spans on: an input that stops there is followed, after a countdown of a
// block, by a rising edge of those still streaming.
void runSpans(Drive& drive, int spans) {
  const uint32_t period = 2 * static_cast<uint32_t>(kSignSpan);
  const uint32_t from = static_cast<uint32_t>(drive.nextClock()) + static_cast<uint32_t>(spans * kSignSpan);
  const uint32_t until = (from + period - 1) / period * period;
  while (static_cast<int32_t>(static_cast<uint32_t>(drive.nextClock()) - until) < 0) drive.block();
}

// Streaming, then the inputs stopping one by one in list order, a one-off
// change and streaming again.
void stopOneByOne(Drive& drive) {
  const std::vector<int> inputs = audioInputs(drive.part());
  drive.streamAll();
  runSpans(drive, 2);
  for (int pin : inputs) {
    drive.setStatus(pin, PinStatus::Stopped, 0.0f);
    runSpans(drive, 2);
  }
  if (!inputs.empty()) drive.setStatus(inputs.front(), PinStatus::OneOff, 0.25f);
  runSpans(drive, 2);
  drive.streamAll();
  runSpans(drive, 2);
}

std::string pinList(Instance& instance, const std::vector<int>& pins) {
  std::vector<std::string> labels;
  for (int pin : pins) labels.push_back(instance.pinLabel(pin));
  return listed(labels);
}

std::string sleepDifference(Instance& part, const TwinDifference& d, int32_t blockSize) {
  const std::string asked = fmt::format("asked to sleep at sample {} (block size {})", d.sleptAt, blockSize);
  const std::string pin = part.pinLabel(d.pin);
  if (d.asleep) {
    const std::string inputs = d.streaming.empty() ? " with every input static"
                                                   : fmt::format(" while {} {} streaming", pinList(part, d.streaming),
                                                                 d.streaming.size() == 1 ? "was" : "were");
    return fmt::format("{}{}; {} would have changed at sample {} ({} -> {})", asked, inputs, pin, d.sample,
                       volts(d.part), volts(d.twin));
  }
  return fmt::format("{}{}, {} sample {} is {}, where a twin the host kept calling writes {}",
                     d.sleptAt >= 0 ? asked : "", d.sleptAt >= 0 ? "; woken," : "with no sleep asked for", pin, d.sample,
                     volts(d.part), volts(d.twin));
}

void sleepHonest(CheckContext& c) {
  // A part asking to sleep says its outputs hold: a twin the host keeps calling shows whether they would.
  for (const SleepCase& k : kSleepCases) {
    // Each case's part in a load no earlier part touched, as its twin is.
    c.unload();
    Session* s = c.load();
    if (s == nullptr) return;
    InstanceSetup setup;
    setup.blockSize = k.blockSize;
    auto part = openInstance(c, *s, setup);
    if (!part) return;
    Twin twin(c, setup);
    if (!twin) return;
    TwinRun run(*part, *twin, {"a twin the host kept calling", false, true}, c.seed());
    run.ranges = k.ranges;
    stopOneByOne(run);
    if (const TwinDifference& d = run.difference()) return c.fail(sleepDifference(*part, d, k.blockSize));
  }
}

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
  if (audioInputs(*instance).empty()) return c.skip("the module has no audio input to stream");
  if (!hasAudioOutput(*instance)) return c.skip("the module has no audio output");
  runWorkout(*instance);
  for (int pin = 0; pin < static_cast<int>(instance->pins().size()); ++pin) {
    const HostPin& p = instance->pins()[static_cast<size_t>(pin)];
    if (!p.audio || !p.output) continue;
    bool reported = false;
    for (const auto& report : instance->statusReports()) reported = reported || report.first == pin;
    if (!reported) c.fail(fmt::format("{} never reported a stream status", instance->pinLabel(pin)));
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
              {"outputs-reported", "every audio output gets a stream status while inputs stream and stop", outputsReported},
              {"sleep-honest", "while a part sleeps, a twin the host keeps calling with the same inputs writes what the sleeper holds", sleepHonest},
              {"sleeps-when-static", "with every input static the part asks for sleep (warns when not)", sleepWhenStatic},
          }};
}
