/*
 * Makes and opens instances for the checks and puts them through blocks with chosen input
 * statuses. A block is begun before it is processed, and a SoloDrive holds queued status changes
 * until the block has begun. The workout is written against Drive, so one sequence serves a lone
 * part and a part with its twin.
 */
#include "host/checks/workout.h"

#include <fmt/format.h>

std::unique_ptr<Instance> createInstance(CheckContext& context, Session& session, const InstanceSetup& setup) {
  InstanceSetup seeded = setup;
  // The context's seed replaces whatever seed the caller's setup holds.
  seeded.seed = context.seed();
  auto instance = session.createInstance(seeded);
  if (!instance) context.fail("makeModule(0, 1, ...) answered null");
  return instance;
}

std::unique_ptr<Instance> openInstance(CheckContext& context, Session& session, const InstanceSetup& setup) {
  auto instance = createInstance(context, session, setup);
  if (instance) instance->open();
  return instance;
}

// A null result leaves session null when the load failed, and set when only making the instance
// did.
std::unique_ptr<Instance> loadAndOpen(CheckContext& context, Session*& session, const InstanceSetup& setup) {
  session = context.load();
  return session != nullptr ? openInstance(context, *session, setup) : nullptr;
}

std::vector<int> audioInputs(Instance& instance) {
  std::vector<int> inputs;
  for (size_t i = 0; i < instance.pins().size(); ++i)
    if (instance.pins()[i].audio && !instance.pins()[i].output) inputs.push_back(static_cast<int>(i));
  return inputs;
}

bool hasAudioOutput(Instance& instance) {
  for (const HostPin& pin : instance.pins())
    if (pin.audio && pin.output) return true;
  return false;
}

void streamBlocks(Instance& instance, int blocks) {
  for (int pin : audioInputs(instance))
    if (instance.pins()[pin].status != PinStatus::Streaming) instance.setStatus(pin, PinStatus::Streaming);
  for (int b = 0; b < blocks; ++b) {
    instance.beginBlock();
    instance.process(0, instance.blockSize());
  }
}

bool settle(Instance& instance, int maxBlocks, float value) {
  for (int pin : audioInputs(instance)) instance.setStatus(pin, PinStatus::Stopped, value);
  // A part that falls asleep in the third of ten blocks gets no fourth; one still awake after
  // maxBlocks gives false.
  for (int b = 0; b < maxBlocks && !instance.asleep(); ++b) {
    instance.beginBlock();
    instance.process(0, instance.blockSize());
  }
  return instance.asleep();
}

void Drive::streamAll() {
  // Looks at the status the part has now, not at changes still queued, so a block must run between
  // queueing a Stopped and calling this.
  for (int pin : audioInputs(part()))
    if (part().pins()[pin].status != PinStatus::Streaming) setStatus(pin, PinStatus::Streaming);
}

void SoloDrive::setStatus(int pin, PinStatus status, float staticValue) { changes_.emplace_back(pin, status, staticValue); }

void SoloDrive::runBlock() {
  part_.beginBlock();
  for (const auto& [pin, status, value] : changes_) part_.setStatus(pin, status, value);
  changes_.clear();
  part_.process(0, part_.blockSize());
}

// Four stretches of `blocks` blocks each: all inputs streaming, all stopped at 0, the first input
// a OneOff at 0.25 while the others stay stopped, then all streaming again. Without inputs the
// stretches run all the same.
void runWorkout(Drive& drive, int blocks) {
  const std::vector<int> inputs = audioInputs(drive.part());
  drive.streamAll();
  drive.blocks(blocks);
  for (int pin : inputs) drive.setStatus(pin, PinStatus::Stopped, 0.0f);
  drive.blocks(blocks);
  if (!inputs.empty()) drive.setStatus(inputs.front(), PinStatus::OneOff, 0.25f);
  drive.blocks(blocks);
  drive.streamAll();
  drive.blocks(blocks);
}

void runWorkout(Instance& instance, int blocks) {
  SoloDrive drive(instance);
  runWorkout(drive, blocks);
}

bool expectNoFaults(CheckContext& context, ModuleHost& host, std::initializer_list<Fault> kinds) {
  bool clean = true;
  // Goes on after a kind that has faults, so that each such kind is reported.
  for (Fault kind : kinds)
    if (host.faultCount(kind) > 0) {
      context.fail(host.firstFaults(kind));
      clean = false;
    }
  return clean;
}
