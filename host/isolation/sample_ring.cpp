#include "host/isolation/sample_ring.h"

#include <cstring>
#include <new>

SampleRing::Counters& SampleRing::counters() const { return *std::launder(static_cast<Counters*>(view_)); }

char* SampleRing::slot(uint32_t count) const {
  return static_cast<char*>(view_) + kRingHeaderBytes + static_cast<size_t>(count % kRingSlots) * kRingSlotBytes;
}

void SampleRing::put(const char* bytes, size_t size) {
  // No time limit here: the step's own ends a child whose parent stopped taking.
  for (uint32_t freed; sent_ - (freed = counters().freed.load()) >= kRingSlots;) {
    counters().asleep.store(1);
    if (counters().freed.load() == freed) sleepWhileFreedIs(freed);
  }
  std::memcpy(slot(sent_), bytes, size);
  ++sent_;
}

bool SampleRing::take(size_t size, std::string& bytes) {
  if (size == 0 || size > kRingSlotBytes || !ok()) return false;
  // One copy, read once: the child may change the slot while it is read.
  bytes.assign(slot(taken_), size);
  counters().freed.store(++taken_);
  // After the count, so that a child that saw the old one is sure to be woken.
  if (counters().asleep.exchange(0) != 0) wakeChild();
  return true;
}
