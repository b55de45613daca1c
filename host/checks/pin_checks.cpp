// Pin enumeration: the module's list, and host counts below, at and above it.
#include <algorithm>

#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/text/format.h"
#include "host/checks/workout.h"
#include "host/hosting/op_names.h"
#include "host/hosting/pin_names.h"

namespace {
void list(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  s->host->description();
  Instance instance(*s->host);
  if (!c.expect(instance.create(false), "makeModule(0, 1, ...) answered null")) return;
  const auto& pins = instance.listPins();
  const std::vector<std::string> names = listedNames(pins);
  for (size_t j = 0; j < pins.size(); ++j) {
    const PinProperties& p = pins[j].properties;
    const std::string pin = pinName(names, j);
    c.expect(p.name != nullptr && !pins[j].name.empty(), pin + " has no name");
    c.expect(p.direction == PinDirection::In || p.direction == PinDirection::Out,
             fmt::format("{} has direction {}", pin, static_cast<int32_t>(p.direction)));
  }
  if (pins.size() >= 256) c.fail("the pin list does not end within 256 pins");
  expectNoFaults(c, *s->host, {Fault::PinRecord});
}

void hostCounts(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  s->host->description();
  int numbered = 0;
  {
    Instance probe(*s->host);
    if (!c.expect(probe.create(false), "makeModule(0, 1, ...) answered null")) return;
    probe.listPins();
    numbered = probe.audioSidePins();
  }
  std::vector<int> counts{0, 1, numbered - 1, numbered, numbered + 1, numbered + 3};
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  for (int count : counts) {
    if (count < 0) continue;
    InstanceSetup setup;
    setup.pinCount = count;
    auto instance = openInstance(c, *s, setup);
    if (!instance) return;
    for (int pin = 0; pin < count; ++pin) instance->setStatus(pin, PinStatus::Streaming);
    // Below the list the host has no buffers for the missing pins, so the part
    // is not run: a module may read every pin it listed.
    if (count >= numbered)
      for (int b = 0; b < 2; ++b) {
        instance->beginBlock();
        instance->process(0, instance->blockSize());
      }
    for (int pin = 0; pin < count; ++pin) instance->setStatus(pin, PinStatus::Stopped);
    instance->close();
  }
  if (!expectNoFaults(c, *s->host, {Fault::PinIndex})) return;
}

void tableBuilt(CheckContext& c) {
  // The framework's open asks for the pin count before anything else it
  // does with the pins: without that question there is no pin table.
  Session* s = c.load();
  if (s == nullptr) return;
  auto instance = createInstance(c, *s);
  if (!instance) return;
  const size_t from = s->transcript.entries().size();
  instance->open();
  const std::string asked = fmt::format("{}", HostOp::GetPinCount);
  const std::vector<TranscriptEntry>& calls = s->transcript.entries();
  for (size_t i = from; i < calls.size(); ++i)
    if (calls[i].toHost && calls[i].what == asked && !calls[i].words.empty() && calls[i].words[0] == wordOf(instance->audio()))
      return;
  c.fail(fmt::format("{} never asked for the pin count ({}), so no pin table was built: the part's open likely does "
                     "not call the framework's open",
                     AudioOp::Open, HostOp::GetPinCount));
}

void boundPins(CheckContext& c) {
  // Every pin the module listed without a variable of its own must get its
  // buffer from the host; one with a variable gets it written there.
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  streamBlocks(*instance, 1);
  expectNoFaults(c, *s->host, {Fault::PinIndex});
  for (size_t i = 0; i < instance->pins().size(); ++i) {
    const HostPin& pin = instance->pins()[i];
    if (pin.audio && pin.properties.variable == nullptr && !instance->askedBuffer(static_cast<int>(i)))
      c.fail(fmt::format("{} has no variable and the part never asked for its buffer",
                         instance->pinLabel(static_cast<int>(i))));
  }
}
}  // namespace

CheckTable pinChecks() {
  return {Category::Pins,
          {
              {"list", "every listed pin has a name and a direction, writes nothing past its record nor its reserved words; the list ends", list},
              {"host-counts", "host pin counts below, at and above the list: calls name only the instance's pins", hostCounts},
              {"table", "open asks for the pin count, as the framework's open does to build the pin table", tableBuilt},
              {"bound", "audio pins without a variable ask the host for their buffer", boundPins},
          }};
}
