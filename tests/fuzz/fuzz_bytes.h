#pragma once
// Reads a fuzzer's bytes as a stream of small decisions; past the end every
// read answers zero, so any input is a complete program.
#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool more() const { return at_ < size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(byte()) << (8 * i);
    return w;
  }
  int32_t integer() { return static_cast<int32_t>(word()); }
  float real() {
    const uint32_t w = word();
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
  }
  // A number below `bound` (which is above 0).
  uint32_t below(uint32_t bound) { return (bound <= 256 ? byte() : word()) % bound; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};
