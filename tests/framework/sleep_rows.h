#pragma once
// The countdown to sleep, as rows of calls: one table, run on the countdown
// itself and through the static routine of each module, down to the 32-bit
// limits of the block sizes and sample counts a host may pass.
#include <cstdint>
#include <limits>
#include <vector>

struct SleepRow {
  const char* name;
  int32_t blockSize;           // the count restarts here
  std::vector<int32_t> counts;  // the sample count of each call that follows
  std::vector<bool> asks;       // per call: whether it asked for sleep
  int32_t left;                 // the count after the last call
};

inline const std::vector<SleepRow>& sleepRows() {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  static const std::vector<SleepRow> rows = {
      {"ranges of 256, exactly 0 on the 4th", 1024, {256, 256, 256, 256, 256, 256}, {0, 0, 0, 1, 1, 1}, 0},
      {"one range of 2048", 1024, {2048, 256}, {1, 1}, -1024},
      {"ranges of 1000", 1024, {1000, 1000, 1}, {0, 1, 1}, -976},
      {"empty ranges count nothing", 1024, {0, 1023, 0, 1}, {0, 0, 0, 1}, 0},
      {"a block size of 0", 0, {1, 0}, {1, 1}, 0},
      {"a negative block size", -5, {1}, {1}, -5},
      // At the limits. A count stops at 0 or below and saturates: no block
      // size and no run of counts, negative ones included, ends the requests.
      {"largest counts after the block", 1024, {kMax, kMax, kMax, kMax}, {1, 1, 1, 1}, 1024 - kMax},
      {"counts that used to wrap past zero", 1024, {1024, kMax, kMax, 2, kMin}, {1, 1, 1, 1, 1}, 0},
      {"negative counts once asleep", 1024, {1024, -5000, kMin, kMin}, {1, 1, 1, 1}, 0},
      {"negative count before the block is done", 1024, {-100, 1124, 1}, {0, 1, 1}, 0},
      {"most negative count saturates", 1024, {kMin, kMax, 1}, {0, 1, 1}, 0},
      {"largest block", kMax, {kMin, kMax - 1, 1, kMax}, {0, 0, 1, 1}, 0},
      {"the largest block, a negative count", kMax, {-1, -1, kMin}, {0, 0, 0}, kMax},
      {"the largest block saturated, then counted down", kMax, {kMin, 1}, {0, 0}, kMax - 1},
      {"smallest block", kMin, {1, kMax, kMin}, {1, 1, 1}, kMin},
      {"the smallest block, then more samples", kMin, {1, 1, 2}, {1, 1, 1}, kMin},
      {"one above the smallest block", kMin + 1, {2, 2}, {1, 1}, kMin + 1},
      {"negative block size, the most negative count", -1, {kMin}, {1}, -1},
      {"a small block, the most negative count", 1, {kMin, kMin}, {0, 0}, kMax},
      {"a small block saturated, then counted down", 1, {kMin, 1}, {0, 0}, kMax - 1},
      {"at 0, a negative count does not wake it", 1, {1, -1, kMin, 1}, {1, 1, 1, 1}, 0},
      {"below 0, a negative count does not wake it", 1, {2, -1, -2, kMin}, {1, 1, 1, 1}, -1},
  };
  return rows;
}
