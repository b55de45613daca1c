#pragma once
// SHA-256, so that a report names the exact library file it is about.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
 public:
  Sha256();
  void add(const void* bytes, size_t count);
  // Ends the hash; the object must not be added to afterwards.
  std::array<uint8_t, 32> finish();

 private:
  void block(const uint8_t* bytes);
  uint32_t state_[8];
  uint8_t pending_[64];
  size_t pendingCount_ = 0;
  uint64_t total_ = 0;  // bytes
};

std::string toHex(const std::array<uint8_t, 32>& digest);  // lower case
// The hash of a file's bytes in lower-case hex, or empty when it cannot be read.
// The path is UTF-8 on every build.
std::string fileSha256(const std::string& path);
