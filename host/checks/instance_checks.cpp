// Many instances in one process, and loading and unloading the library repeatedly.
#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/text/format.h"
#include "host/checks/workout.h"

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

void independent(CheckContext& c) {
  // Two instances fed the same samples give the same output: nothing one
  // part does reaches another's audio.
  Session* s = c.load();
  if (s == nullptr) return;
  auto a = openInstance(c, *s);
  auto b = openInstance(c, *s);
  if (!a || !b) return;
  if (!hasAudioOutput(*a)) return c.skip("the module has no audio output");
  auto* pa = a.get();
  auto* pb = b.get();
  for (int block = 0; block < 4; ++block) {
    // Must happen before pa streams, so both start the block from the same noise state.
    pb->noise = pa->noise;
    streamBlocks(*pa, 1);
    streamBlocks(*pb, 1);
    for (size_t i = 0; i < pa->pins().size(); ++i) {
      HostPin& x = pa->pins()[i];
      HostPin& y = pb->pins()[i];
      if (!x.audio || !x.output) continue;
      // Compares bits, so equal NaNs pass while 0 and -0 differ. The first difference ends the
      // check with a warning, not a failure.
      for (int k = 0; k < pa->blockSize(); ++k)
        if (wordOf(x.data()[k]) != wordOf(y.data()[k]))
          return c.warn(fmt::format("two instances fed alike differ on {} sample {}: {} and {}",
                                    pa->pinLabel(static_cast<int>(i)), k,
                                    formatFloat(x.data()[k]), formatFloat(y.data()[k])));
    }
  }
}
}  // namespace

CheckTable instanceChecks() {
  return {Category::Instances,
          {
              {"many", "16 instances run interleaved in one process and close in any order", many},
              {"reload", "the library loads and unloads 20 times, running an instance each time", reload},
              {"independent", "two instances fed the same samples write the same output (warns)", independent},
          }};
}
