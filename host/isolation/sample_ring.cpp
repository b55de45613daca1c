#include "host/isolation/sample_ring.h"

#include <cstring>

char* SampleRing::slot(uint32_t count) const {
  return static_cast<char*>(view_) + kRingHeaderBytes + static_cast<size_t>(count % kRingSlots) * kRingSlotBytes;
}

void SampleRing::claim() {
  if (ok()) std::memset(slot(0), 0, kRingSlots * kRingSlotBytes);
}

void SampleRing::put(const char* bytes, size_t size) {
  waitForFree(sent_);
  std::memcpy(slot(sent_), bytes, size);
  ++sent_;
}

bool SampleRing::take(size_t size, std::string& bytes) {
  if (size == 0 || size > kRingSlotBytes || !ok()) return false;
  // One copy, read once: the child may change the slot while it is read.
  bytes.assign(slot(taken_), size);
  tellFreed(++taken_);
  return true;
}
