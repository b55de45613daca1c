#pragma once
// SHA-256, so that a report names the exact library file it is about.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Lower-case hex of the hash of some bytes.
std::string sha256OfBytes(std::string_view bytes);
// The same of a file's bytes, or empty when it cannot be read. The path is
// UTF-8 on every build.
std::string fileSha256(const std::string& path);
// HMAC-SHA-256 of some bytes under a key; allocates nothing, so that a crash
// handler may seal its last message with it.
void hmacSha256(const uint8_t* key, size_t keySize, const void* bytes, size_t count, uint8_t digest[32]);

// The same under one key for many messages: the key's two padded blocks are
// hashed once, which halves the cost of sealing a short message.
class HmacSha256 {
 public:
  HmacSha256() = default;
  HmacSha256(const uint8_t* key, size_t keySize);
  // Allocates nothing, as hmacSha256.
  void sign(const void* bytes, size_t count, uint8_t digest[32]) const;

 private:
  uint32_t inner_[8] = {};  // the hash's state after the key's inner pad
  uint32_t outer_[8] = {};  // and after its outer pad
};
