/*
 * Backs the ring with anonymous shared pages that a forked child inherits, and uses the count of
 * freed slots itself as the futex word the child sleeps on and the parent wakes.
 */
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "host/isolation/sample_ring.h"

namespace {
// Not private: the word lies in memory two processes share.
void futex(void* word, int operation, uint32_t value) {
  syscall(SYS_futex, static_cast<uint32_t*>(word), operation, value, nullptr, nullptr, 0);
}
}  // namespace

SampleRing::SampleRing() {
  void* view = mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (view == MAP_FAILED) return;
  view_ = new (view) Counters;
}

SampleRing::SampleRing(const std::vector<long long>&) : SampleRing() {}

SampleRing::~SampleRing() { unmap(); }

void SampleRing::unmap() {
  if (view_ != nullptr) munmap(view_, kRingBytes);
  view_ = nullptr;
}

std::vector<long long> SampleRing::handles() const { return {}; }

// The kernel sleeps only if the count still equals `freed`, so a slot freed just before this call
// makes it return at once instead of losing the wake.
void SampleRing::sleepWhileFreedIs(uint32_t freed) { futex(&counters().freed, FUTEX_WAIT, freed); }

void SampleRing::wakeChild() { futex(&counters().freed, FUTEX_WAKE, 1); }
