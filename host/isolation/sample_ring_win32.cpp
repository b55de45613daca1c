/*
 * Backs the ring with a pagefile mapping and an auto-reset event. The parent creates both and the
 * child attaches through their handle values, which handles() lists in the order the second
 * constructor reads them.
 */
#include <windows.h>

#include <new>

#include "host/isolation/sample_ring.h"

namespace {
HANDLE handleOf(long long value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }
long long valueOf(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }
}  // namespace

SampleRing::SampleRing() {
  // 4096 + 8 * 524288 = 4198400 bytes, which fits the low half of the size.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kRingBytes, nullptr);
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  mapping_ = valueOf(mapping);
  wake_ = valueOf(wake);
  if (mapping == nullptr || wake == nullptr) return;
  if (void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kRingBytes)) view_ = new (view) Counters;
}

SampleRing::SampleRing(const std::vector<long long>& handles) {
  if (handles.size() != 2) return;
  mapping_ = handles[0];
  wake_ = handles[1];
  // Counters is not constructed again here, as that would reset counts the parent already set up.
  view_ = MapViewOfFile(handleOf(mapping_), FILE_MAP_ALL_ACCESS, 0, 0, kRingBytes);
}

SampleRing::~SampleRing() { unmap(); }

void SampleRing::unmap() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  view_ = nullptr;
  // Runs without a view too: one handle may exist although the other, or the mapping of the view,
  // failed.
  for (long long h : {mapping_, wake_})
    if (h != 0) CloseHandle(handleOf(h));
  mapping_ = wake_ = 0;
}

std::vector<long long> SampleRing::handles() const { return {mapping_, wake_}; }

// Woken at most once for nothing: the event stays set until the next wait.
void SampleRing::sleepWhileFreedIs(uint32_t) { WaitForSingleObject(handleOf(wake_), INFINITE); }

void SampleRing::wakeChild() { SetEvent(handleOf(wake_)); }
