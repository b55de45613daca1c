#pragma once
// What a part wrote over a run, block by block, so that two runs can be
// compared: each audio output's samples as words, and the texts it sent
// its GUI part.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/checks/check.h"
#include "host/hosting/instance.h"

// Instance `i` of a run to compare, opened: its audio part only, as a host's
// audio threads run it (the GUI part may touch state the whole library
// shares by design), with noise of a seed of its own. Null, and the check
// failed, when makeModule answers null.
std::unique_ptr<Instance> openAudioPart(CheckContext& context, Session& session, int i);

struct Written {
  std::vector<std::string> outputs;  // the outputs' names
  std::vector<std::vector<uint32_t>> samples;
  std::vector<std::string> texts;
  int blockSize = 0;
  bool empty() const { return samples.empty() && texts.empty(); }
  // The block the part has just processed, added.
  void add(Instance& instance);
};

// Where `got` first differs from `expected`, in the user's words.
struct Mismatch {
  std::string where;          // "Output block 1 sample 7", "text 2 to the GUI part"; empty: nowhere
  std::string got, expected;  // a sample's two values; empty for a text
};
Mismatch firstMismatch(const Written& expected, const Written& got);
