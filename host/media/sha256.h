#pragma once
// SHA-256, so that a render names the exact library it ran.
#include <cstdint>
#include <string>
#include <string_view>

namespace media {

class Sha256 {
 public:
  Sha256();
  void add(const void* data, size_t size);
  // Lowercase hex of the digest; the object is spent afterwards.
  std::string hex();

 private:
  void block(const uint8_t* p);
  uint32_t h_[8];
  uint8_t pending_[64];
  size_t pendingSize_ = 0;
  uint64_t total_ = 0;
};

std::string sha256Hex(std::string_view bytes);
// Answers an empty text when the file cannot be read.
std::string sha256OfFile(const std::string& path);

}  // namespace media
