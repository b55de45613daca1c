/*
 * Copies memory that may be unreadable without faulting here, and lays bytes directly against an
 * inaccessible page, so that a read past their end faults at once.
 */
#include "host/checks/memory_fence.h"

#include <windows.h>

#include <cstring>
#include <new>

bool copyReadable(const void* address, size_t size, std::string& out) {
  out.assign(size, '\0');
  if (size == 0) return true;
  // The system copies and reports a fault instead of raising it.
  SIZE_T read = 0;
  if (!ReadProcessMemory(GetCurrentProcess(), address, out.data(), size, &read) || read != size) {
    out.clear();
    return false;
  }
  return true;
}

FencedBytes::FencedBytes(std::string_view bytes) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
  // Rounds up, then adds the fence page: with 4096-byte pages, 5000 bytes take 2 + 1 pages, the
  // fence starts at 8192 and data_ at 3192.
  const size_t pages = (bytes.size() + page - 1) / page;
  blockSize_ = (pages + 1) * page;
  block_ = VirtualAlloc(nullptr, blockSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block_ == nullptr) throw std::bad_alloc();
  char* fence = static_cast<char*>(block_) + pages * page;
  DWORD old;
  VirtualProtect(fence, page, PAGE_NOACCESS, &old);
  data_ = fence - bytes.size();
  std::memcpy(data_, bytes.data(), bytes.size());
}

FencedBytes::~FencedBytes() { VirtualFree(block_, 0, MEM_RELEASE); }
