/*
 * Records what a part writes during a run and finds the first point where two runs part.
 * openAudioPart opens the instance, add() is called after each processed block and appends that
 * block's samples, and firstMismatch compares two finished records, samples before texts.
 */
#include "host/checks/written_output.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "host/text/format.h"

namespace {
std::string sampleText(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof f);
  return formatFloat(f);
}
}  // namespace

std::unique_ptr<Instance> openAudioPart(CheckContext& c, Session& session, int i) {
  InstanceSetup setup;
  setup.withGui = false;
  setup.seed = c.seed() + 2 * static_cast<uint64_t>(i);  // the noise takes odd seeds: keep them apart
  auto part = session.createInstance(setup);
  if (!part) {
    c.fail("makeModule(0, 1, ...) answered null");
    return nullptr;
  }
  part->open();
  return part;
}

void Written::add(Instance& instance) {
  // A block size of 0 marks a record not yet begun: the output names and the sample lists are laid
  // out once, and later blocks append to them in the same pin order.
  if (blockSize == 0) {
    blockSize = instance.blockSize();
    for (size_t p = 0; p < instance.pins().size(); ++p)
      if (instance.pins()[p].audio && instance.pins()[p].output) outputs.push_back(instance.pinLabel(static_cast<int>(p)));
    samples.assign(outputs.size(), {});
  }
  size_t o = 0;
  for (HostPin& pin : instance.pins())
    if (pin.audio && pin.output) {
      for (int k = 0; k < instance.blockSize(); ++k) samples[o].push_back(wordOf(pin.data()[k]));
      ++o;
    }
  // The instance's list replaces the earlier one; it is not appended to it.
  texts = instance.textsSent();
}

Mismatch firstMismatch(const Written& expected, const Written& got) {
  for (size_t o = 0; o < expected.samples.size(); ++o)
    for (size_t k = 0; k < expected.samples[o].size(); ++k)
      if (o >= got.samples.size() || k >= got.samples[o].size() || got.samples[o][k] != expected.samples[o][k]) {
        // Blocks and samples count from 0, texts from 1: with blocks of 64, sample 135 is block 2
        // sample 7.
        Mismatch m{fmt::format("{} block {} sample {}", expected.outputs[o], k / static_cast<size_t>(expected.blockSize),
                               k % static_cast<size_t>(expected.blockSize)),
                   "", sampleText(expected.samples[o][k])};
        // Stays empty when the other run ended before this sample.
        if (o < got.samples.size() && k < got.samples[o].size()) m.got = sampleText(got.samples[o][k]);
        return m;
      }
  const size_t texts = std::max(expected.texts.size(), got.texts.size());
  for (size_t k = 0; k < texts; ++k)
    if (k >= expected.texts.size() || k >= got.texts.size() || got.texts[k] != expected.texts[k])
      return {fmt::format("text {} to the GUI part", k + 1), "", ""};
  return {};
}
