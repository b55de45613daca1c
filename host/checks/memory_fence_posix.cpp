#include "host/checks/memory_fence.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

bool copyReadable(const void* address, size_t size, std::string& out) {
  out.assign(size, '\0');
  if (size == 0) return true;
#if defined(__SANITIZE_ADDRESS__)
  // Its quarantine keeps freed blocks from reuse, so their old bytes would
  // still read alike: freed is unreadable here.
  if (__asan_region_is_poisoned(const_cast<void*>(address), size) != nullptr) {
    out.clear();
    return false;
  }
#endif
  // The kernel copies and reports a fault instead of raising it.
  iovec local{out.data(), size};
  iovec remote{const_cast<void*>(address), size};
  if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(size)) {
    out.clear();
    return false;
  }
  return true;
}

FencedBytes::FencedBytes(std::string_view bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = (bytes.size() + page - 1) / page;
  blockSize_ = (pages + 1) * page;
  block_ = mmap(nullptr, blockSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block_ == MAP_FAILED) throw std::bad_alloc();
  char* fence = static_cast<char*>(block_) + pages * page;
  mprotect(fence, page, PROT_NONE);
  data_ = fence - bytes.size();
  std::memcpy(data_, bytes.data(), bytes.size());
}

FencedBytes::~FencedBytes() { munmap(block_, blockSize_); }
