/*
 * Makes instances for the checks and drives them block by block. Creation runs from loading
 * through createInstance to open(), and a null at one stage is passed up instead of going on. The
 * driving functions set the status of the audio inputs first, then repeat beginBlock() and a
 * process() over the whole block. runWorkout chains them, so each phase starts from the pin states
 * the one before left.
 */
#include "host/checks/workout.h"

#include <fmt/format.h>

std::unique_ptr<Instance> createInstance(CheckContext& context, Session& session, const InstanceSetup& setup) {
  // A copy, so the caller's setup keeps its seed; the context's seed replaces whatever was set
  // there.
  InstanceSetup seeded = setup;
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

std::unique_ptr<Instance> loadAndOpen(CheckContext& context, Session*& session, const InstanceSetup& setup) {
  session = context.load();
  return session != nullptr ? openInstance(context, *session, setup) : nullptr;
}

std::vector<int> audioInputs(Instance& instance) {
  std::vector<int> inputs;
  // The index counts pins of every kind, since setStatus and pins() are addressed by it.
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
  // Inputs already streaming get no second status change, so calling this block by block equals
  // one longer call.
  for (int pin : audioInputs(instance))
    if (instance.pins()[pin].status != PinStatus::Streaming) instance.setStatus(pin, PinStatus::Streaming);
  for (int b = 0; b < blocks; ++b) {
    instance.beginBlock();
    instance.process(0, instance.blockSize());
  }
}

bool settle(Instance& instance, int maxBlocks, float value) {
  for (int pin : audioInputs(instance)) instance.setStatus(pin, PinStatus::Stopped, value);
  // Sleep is tested before each block: a part already asleep processes none.
  for (int b = 0; b < maxBlocks && !instance.asleep(); ++b) {
    instance.beginBlock();
    instance.process(0, instance.blockSize());
  }
  return instance.asleep();
}

void runWorkout(Instance& instance, int blocks) {
  streamBlocks(instance, blocks);
  // The answer is dropped: a part that stays awake goes through the remaining phases too.
  settle(instance, blocks);
  const std::vector<int> inputs = audioInputs(instance);
  // settle left the inputs at 0, so 0.25 is a real change of value.
  if (!inputs.empty()) instance.setStatus(inputs.front(), PinStatus::OneOff, 0.25f);
  for (int b = 0; b < blocks; ++b) {
    instance.beginBlock();
    instance.process(0, instance.blockSize());
  }
  streamBlocks(instance, blocks);
}

bool expectNoFaults(CheckContext& context, ModuleHost& host, std::initializer_list<Fault> kinds) {
  bool clean = true;
  // Goes on after a failure, so each kind with faults is reported, not just the first.
  for (Fault kind : kinds)
    if (host.faultCount(kind) > 0) {
      context.fail(host.firstFaults(kind));
      clean = false;
    }
  return clean;
}
