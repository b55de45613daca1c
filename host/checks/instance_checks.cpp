// Many instances in one process, loading and unloading the library
// repeatedly, and instances that keep apart.
#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/text/format.h"
#include "host/checks/separate_load.h"
#include "host/checks/workout.h"
#include "host/checks/written_output.h"

namespace {
// Tests that instances of one library can live side by side and that the library survives repeated
// loading. One check interleaves 16 instances, one loads and unloads in a loop, and one compares
// the output of two instances fed alike. Instances must be gone before their library is unloaded.
void many(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  std::vector<std::unique_ptr<Instance>> instances;
  for (int i = 0; i < 16; ++i) {
    auto instance = openInstance(c, *s);
    if (!instance) return;
    // The shift binds tighter than the xor, so i lands in the upper half: instance 0 keeps the
    // seed, instance 1 flips bit 32, and the noise differs between instances yet follows from the
    // seed.
    instance->noise = Rng(c.seed() ^ static_cast<uint64_t>(i) << 32);
    instances.push_back(std::move(instance));
  }
  // Interleaved, as a host runs a patch: every part one block at a time.
  for (int round = 0; round < 4; ++round)
    for (auto& instance : instances) streamBlocks(*instance, 1);
  for (auto& instance : instances) settle(*instance, 2);
  // Closing in another order than opening.
  for (size_t i = 0; i < instances.size(); i += 2) instances[i]->close();
  for (auto& instance : instances) streamBlocks(*instance, 1);
  // Destroys the instances before the faults are read, so host calls made while they go away are
  // counted too.
  instances.clear();
  expectNoFaults(c, *s->host, {Fault::UnknownRecord});
}

void reload(CheckContext& c) {
  std::string name;
  for (int round = 0; round < 20; ++round) {
    Session* s = c.load();
    if (s == nullptr) return;
    const Description d = s->host->describe(0);
    // The first load sets the name that later loads must repeat.
    if (round == 0) name = d.name;
    if (!c.expect(d.name == name, fmt::format("after {} reloads the module is named \"{}\"", round, d.name))) return;
    auto instance = openInstance(c, *s);
    if (!instance) return;
    streamBlocks(*instance, 1);
    // Has to precede the unload: destroying the instance afterwards could call into code that is
    // no longer mapped.
    instance.reset();
    c.unload();
  }
}

constexpr int kPairBlocks = 4;

void independent(CheckContext& c) {
  // Instance 1 alone, and beside instance 2, each run in a fresh load of its
  // own: both runs have the same history, so what sets them apart is the
  // other part. Taking turns on one thread is enough: at once on threads of
  // their own is threads.at-once.
  Session* s = c.load();
  if (s == nullptr) return;
  Written alone, beside;
  {
    auto a = openAudioPart(c, *s, 0);
    if (!a) return;
    for (int block = 0; block < kPairBlocks; ++block) {
      streamBlocks(*a, 1);
      alone.add(*a);
    }
  }
  if (alone.empty()) return c.skip("the module has no audio output and sends its GUI part no text");
  SeparateLoad load(c);
  if (load.session() == nullptr) return;
  auto a = openAudioPart(c, *load.session(), 0);
  auto b = a ? openAudioPart(c, *load.session(), 1) : nullptr;
  if (!b) return;
  for (int block = 0; block < kPairBlocks; ++block) {
    streamBlocks(*a, 1);
    beside.add(*a);
    streamBlocks(*b, 1);
  }
  const Mismatch m = firstMismatch(alone, beside);
  if (m.where.empty()) return;
  const std::string values = m.expected.empty() ? "" : fmt::format(" ({} beside it, {} alone)", m.got, m.expected);
  c.fail(fmt::format("instance 1's {} changes beside instance 2 fed other inputs{}: state shared between instances",
                     m.where, values));
}
}  // namespace

CheckTable instanceChecks() {
  return {Category::Instances,
          {
              {"many", "16 instances run interleaved in one process and close in any order", many},
              {"reload", "the library loads and unloads 20 times, running an instance each time", reload},
              {"independent", "an instance writes what it does alone beside another fed other inputs", independent},
          }};
}
