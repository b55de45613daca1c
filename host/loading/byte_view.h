#pragma once
// Little-endian reads from untrusted bytes. Offsets and lengths are 64-bit
// and every range test is written so that it cannot wrap.
#include <cstddef>
#include <cstdint>
#include <string>

class ByteView {
 public:
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint64_t size() const { return size_; }
  bool has(uint64_t at, uint64_t length) const { return at <= size_ && length <= size_ - at; }
  // Callers test has() first.
  uint8_t u8(uint64_t at) const { return data_[at]; }
  uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(data_[at] | data_[at + 1] << 8); }
  uint32_t u32(uint64_t at) const {
    return static_cast<uint32_t>(data_[at]) | static_cast<uint32_t>(data_[at + 1]) << 8 |
           static_cast<uint32_t>(data_[at + 2]) << 16 | static_cast<uint32_t>(data_[at + 3]) << 24;
  }
  const char* text(uint64_t at) const { return reinterpret_cast<const char*>(data_ + at); }
  // The length of the text at `at` when it ends (a zero byte) before `end`; -1 when it does not.
  int64_t textLength(uint64_t at, uint64_t end) const {
    for (uint64_t i = at; i < end && i < size_; ++i)
      if (data_[i] == 0) return static_cast<int64_t>(i - at);
    return -1;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// What a reader says of a part of a file that does not fit in it.
inline std::string cutShort(const std::string& what) {
  return "file cut short: " + what + " ends past the end of the file";
}
