#include <windows.h>

#include "host/isolation/sample_ring.h"

namespace {
HANDLE handleOf(long long value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }
long long valueOf(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }
}  // namespace

SampleRing::SampleRing() {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kRingBytes, nullptr);
  HANDLE slots = CreateSemaphoreW(nullptr, kRingSlots, kRingSlots, nullptr);
  mapping_ = valueOf(mapping);
  freeSlots_ = valueOf(slots);
  if (mapping != nullptr && slots != nullptr) view_ = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kRingBytes);
  claim();
}

SampleRing::SampleRing(const std::vector<long long>& handles) {
  if (handles.size() != 2) return;
  mapping_ = handles[0];
  freeSlots_ = handles[1];
  view_ = MapViewOfFile(handleOf(mapping_), FILE_MAP_ALL_ACCESS, 0, 0, kRingBytes);
}

SampleRing::~SampleRing() { unmap(); }

void SampleRing::unmap() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  view_ = nullptr;
  for (long long h : {mapping_, freeSlots_})
    if (h != 0) CloseHandle(handleOf(h));
  mapping_ = freeSlots_ = 0;
}

std::vector<long long> SampleRing::handles() const { return {mapping_, freeSlots_}; }

// No time limit here: the step's own ends a child whose parent stopped taking.
void SampleRing::waitForFree(uint32_t) { WaitForSingleObject(handleOf(freeSlots_), INFINITE); }

void SampleRing::tellFreed(uint32_t) { ReleaseSemaphore(handleOf(freeSlots_), 1, nullptr); }
