/*
 * Hashes with SHA-256 in 64-byte blocks and builds HMAC on top of it. Sha256::add() passes whole
 * blocks to block() and keeps the rest pending; finish() pads through add() as well, then reads
 * the digest out of the state. HmacSha256 hashes its two key pads once and saves the resulting
 * states, from which each sign() goes on. The functions that return text share toHex().
 */
#include "host/loading/sha256.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "host/text/input_file.h"

namespace {
// Fed in pieces of any size; finish() ends it.
class Sha256 {
 public:
  Sha256();
  // Goes on from the state after one whole block.
  explicit Sha256(const uint32_t (&afterBlock)[8]);
  void add(const void* bytes, size_t count);
  std::array<uint8_t, 32> finish();
  // Complete only after a whole number of blocks: pending bytes and the total are not part of what
  // is copied.
  void stateInto(uint32_t (&out)[8]) const { std::memcpy(out, state_, sizeof state_); }

 private:
  void block(const uint8_t* bytes);
  uint32_t state_[8];
  uint8_t pending_[64];
  // Below 64 whenever add() returns, so there is always room for at least one more byte.
  size_t pendingCount_ = 0;
  uint64_t total_ = 0;  // bytes
};

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// The total starts at 64 because the block behind the given state counts towards the length that
// finish() writes.
Sha256::Sha256(const uint32_t (&afterBlock)[8]) : total_(64) { std::memcpy(state_, afterBlock, sizeof state_); }

void Sha256::block(const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // The rounds work on copies, since the old state is added to their result at the end.
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::add(const void* bytes, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  total_ += count;
  // Older bytes must be hashed first. With 10 pending and 100 added, 54 complete the block and the
  // other 46 become pending.
  if (pendingCount_ > 0) {
    const size_t take = count < 64 - pendingCount_ ? count : 64 - pendingCount_;
    std::memcpy(pending_ + pendingCount_, p, take);
    pendingCount_ += take;
    p += take;
    count -= take;
    if (pendingCount_ < 64) return;
    block(pending_);
    pendingCount_ = 0;
  }
  for (; count >= 64; p += 64, count -= 64) block(p);
  std::memcpy(pending_, p, count);
  pendingCount_ = count;
}

// Ends the object's use: the padding goes into the state, so a further add() or finish() would not
// continue the same message.
std::array<uint8_t, 32> Sha256::finish() {
  // Taken before the padding is added, because add() raises total_ by the padding too.
  const uint64_t bits = total_ * 8;
  // 0x80, zeros up to 8 bytes short of a block's end, the length in bits.
  uint8_t tail[72] = {0x80};
  // With 3 bytes pending, 52 zeros make 3 + 1 + 52 + 8 = 64. With 56 the length no longer fits, so
  // 63 zeros fill a second block; that tail of 72 bytes is the longest and just fits the array.
  const size_t zeros = (pendingCount_ < 56 ? 55 : 119) - pendingCount_;
  for (int i = 0; i < 8; ++i) tail[1 + zeros + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  add(tail, 1 + zeros + 8);
  std::array<uint8_t, 32> digest;
  // Each state word goes out with its highest byte first, whatever the machine's byte order.
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

std::string toHex(const std::array<uint8_t, 32>& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t byte : digest) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace

std::string sha256OfBytes(std::string_view bytes) {
  Sha256 hash;
  hash.add(bytes.data(), bytes.size());
  return toHex(hash.finish());
}

HmacSha256::HmacSha256(const uint8_t* key, size_t keySize) {
  uint8_t pad[64] = {};
  // A key longer than a block is replaced by its hash; a shorter one keeps the zeros after it. A
  // key of exactly 64 bytes is used as it is.
  if (keySize > sizeof pad) {
    Sha256 shortened;
    shortened.add(key, keySize);
    const std::array<uint8_t, 32> k = shortened.finish();
    std::memcpy(pad, k.data(), k.size());
  } else {
    std::memcpy(pad, key, keySize);
  }
  for (uint8_t& b : pad) b ^= 0x36;
  Sha256 inner;
  inner.add(pad, sizeof pad);
  inner.stateInto(inner_);
  // The pad already holds the key XOR 0x36, so this one step takes that out and puts 0x5c in,
  // without a second copy of the key.
  for (uint8_t& b : pad) b ^= 0x36 ^ 0x5c;
  Sha256 outer;
  outer.add(pad, sizeof pad);
  outer.stateInto(outer_);
}

// Works on copies of the saved states, so one object can sign any number of messages. The digest
// is written last, after the message has been read.
void HmacSha256::sign(const void* bytes, size_t count, uint8_t digest[32]) const {
  Sha256 inner(inner_);
  inner.add(bytes, count);
  const std::array<uint8_t, 32> innerDigest = inner.finish();
  Sha256 outer(outer_);
  outer.add(innerDigest.data(), innerDigest.size());
  const std::array<uint8_t, 32> result = outer.finish();
  std::memcpy(digest, result.data(), result.size());
}

void hmacSha256(const uint8_t* key, size_t keySize, const void* bytes, size_t count, uint8_t digest[32]) {
  HmacSha256(key, keySize).sign(bytes, count, digest);
}

std::string fileSha256(const std::string& path) {
  InputFile in(path);
  Sha256 hash;
  char buffer[1 << 16];
  while (const size_t got = in.read(buffer, sizeof buffer)) hash.add(buffer, got);
  // The loop ends at the first read that gives nothing, so the refusal is checked here to keep the
  // hash of a partly read file from being returned.
  return in.refusal().empty() ? toHex(hash.finish()) : "";
}
