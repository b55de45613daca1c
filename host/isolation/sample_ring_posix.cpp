#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "host/isolation/sample_ring.h"

namespace {
// The parent's count of slots freed, the first word of the shared page: the
// child waits on it, the parent only ever stores its own count there.
std::atomic<uint32_t>& freedCount(void* view) { return *static_cast<std::atomic<uint32_t>*>(view); }

// Not private: the word lies in memory two processes share.
void futex(std::atomic<uint32_t>& word, int operation, uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), operation, value, nullptr, nullptr, 0);
}
}  // namespace

SampleRing::SampleRing() {
  void* view = mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (view == MAP_FAILED) return;
  view_ = view;
  new (view_) std::atomic<uint32_t>(0);
  claim();
}

SampleRing::SampleRing(const std::vector<long long>&) : SampleRing() {}

SampleRing::~SampleRing() { unmap(); }

void SampleRing::unmap() {
  if (view_ != nullptr) munmap(view_, kRingBytes);
  view_ = nullptr;
}

std::vector<long long> SampleRing::handles() const { return {}; }

void SampleRing::waitForFree(uint32_t sent) {
  // No time limit here: the step's own ends a child whose parent stopped taking.
  for (uint32_t freed; sent - (freed = freedCount(view_).load(std::memory_order_acquire)) >= kRingSlots;)
    futex(freedCount(view_), FUTEX_WAIT, freed);
}

void SampleRing::tellFreed(uint32_t taken) {
  freedCount(view_).store(taken, std::memory_order_release);
  futex(freedCount(view_), FUTEX_WAKE, 1);
}
