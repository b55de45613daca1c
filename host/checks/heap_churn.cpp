#include "host/checks/heap_churn.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr unsigned char kChurnFill = 0xC5;
constexpr size_t kEverySizeUpTo = 512;  // each size below this, twice
constexpr size_t kLargest = size_t{1} << 20;
}  // namespace

void churnHeap() {
  std::vector<size_t> sizes;
  for (size_t size = 1; size <= kEverySizeUpTo; ++size) sizes.insert(sizes.end(), 2, size);
  for (size_t size = kEverySizeUpTo * 2; size <= kLargest; size *= 2)
    for (size_t near : {size - 1, size, size + 7}) sizes.push_back(near);
  // All held at once, so each freed block of a size goes to another taker.
  std::vector<void*> blocks;
  blocks.reserve(sizes.size());
  for (size_t size : sizes)
    if (void* block = std::malloc(size)) {
      std::memset(block, kChurnFill, size);
      blocks.push_back(block);
    }
  for (void* block : blocks) std::free(block);
}
