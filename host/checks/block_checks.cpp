// Block sizes from 1 to the 65536 samples a host sends at most, random
// counts per call, and odd offsets; every run also makes the calls a host
// makes in any run (hostBlocks), so the seed varies values, never which rules
// are checked.
#include "host/checks/audited_ranges.h"
#include "host/checks/checks.h"
#include "host/checks/workout.h"
#include "host/hosting/rng.h"

namespace {
void run(CheckContext& c, int32_t blockSize, const std::vector<Ranges>& blocks) {
  InstanceSetup setup;
  setup.blockSize = blockSize;
  Session* s;
  auto instance = loadAndOpen(c, s, setup);
  if (!instance) return;
  runRanges(*instance, blocks);
  reportAudit(c, instance->audit());
}

// One block of `size` samples cut into consecutive ranges whose lengths
// `next` chooses (the last one shortened to fit).
template <class Next>
Ranges cut(int32_t size, Next next) {
  Ranges block;
  for (int32_t at = 0; at < size;) {
    const int32_t count = std::min<int32_t>(next(), size - at);
    block.push_back({at, count});
    at += count;
  }
  return block;
}

std::vector<Ranges> withHostBlocks(int32_t blockSize, std::vector<Ranges> blocks) {
  for (Ranges& block : hostBlocks(blockSize)) blocks.push_back(std::move(block));
  return blocks;
}

void sizeOne(CheckContext& c) { run(c, 1, withHostBlocks(1, std::vector<Ranges>(64, Ranges{{0, 1}}))); }

// Powers of two, primes and odd sizes up to the 65536 samples a host sends at most.
void sizes(CheckContext& c) {
  for (int32_t n : {2, 3, 4, 7, 8, 31, 64, 97, 255, 256, 257, 1000, 1024, 4093, 4096, 8191, 8192, 65536}) {
    InstanceSetup setup;
    setup.blockSize = n;
    Session* s;
    auto instance = loadAndOpen(c, s, setup);
    if (!instance) return;
    runRanges(*instance, withHostBlocks(n, {{{3 % n, n / 3}, {3 % n + n / 3, n - 3 % n - n / 3}}}));
    reportAudit(c, instance->audit());
    if (c.failed()) return;
  }
}

void primes(CheckContext& c) {
  // A prime block size cut into prime counts.
  const int32_t primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131, 137};
  std::vector<Ranges> blocks;
  size_t next = 0;
  for (int b = 0; b < 4; ++b) blocks.push_back(cut(509, [&] { return primes[next++ % std::size(primes)]; }));
  run(c, 509, withHostBlocks(509, blocks));
}

void random(CheckContext& c) {
  Rng rng(c.seed());
  std::vector<Ranges> blocks;
  for (int b = 0; b < 16; ++b) blocks.push_back(cut(256, [&] { return rng.range(0, 96); }));
  run(c, 256, withHostBlocks(256, blocks));
}

void oddOffsets(CheckContext& c) {
  Rng rng(c.seed());
  std::vector<Ranges> blocks;
  for (int b = 0; b < 16; ++b) {
    Ranges block;
    int32_t at = 1 + 2 * rng.range(0, 8);
    block.push_back({at, 0});
    while (at < 255) {
      const int32_t count = std::min<int32_t>(1 + 2 * rng.range(0, 20), 256 - at);
      block.push_back({at, count});
      at += count + 2 * rng.range(0, 4);  // gaps stay unwritten
      if (at % 2 == 0) ++at;
    }
    blocks.push_back(block);
  }
  run(c, 256, withHostBlocks(256, blocks));
}
}  // namespace

CheckTable blockChecks() {
  return {Category::Blocks,
          {
              {"size-one", "block size 1, one sample per call", sizeOne},
              {"sizes", "block sizes 2 to 65536: powers of two, primes and odd sizes", sizes},
              {"primes", "block size 509 cut into prime sample counts", primes},
              {"random", "random sample counts per call, 0 included", random},
              {"odd-offsets", "ranges at odd offsets with gaps between them", oddOffsets},
          }};
}
