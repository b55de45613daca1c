#pragma once
// Memory at the edge of what may be read. A library's text may by now lie in
// freed or unmapped memory, and a GUI part may read past what it was given:
// either must become a finding, not a crash of the host's own reading.
#include <cstddef>
#include <string>
#include <string_view>

// Copies `size` bytes from `address` into `out`; false, and `out` cleared,
// when any of them cannot be read, or (under AddressSanitizer) lie in memory
// the allocator has taken back.
bool copyReadable(const void* address, size_t size, std::string& out);

// Bytes that end where an inaccessible page begins: whoever reads one byte
// past them faults at once.
class FencedBytes {
 public:
  explicit FencedBytes(std::string_view bytes);
  ~FencedBytes();
  FencedBytes(const FencedBytes&) = delete;
  FencedBytes& operator=(const FencedBytes&) = delete;
  char* data() const { return data_; }

 private:
  void* block_ = nullptr;
  size_t blockSize_ = 0;
  char* data_ = nullptr;
};
