#include "host/isolation/data_stream.h"

#include <cstring>

namespace {
constexpr size_t kPiece = kRingSlotBytes;
SampleRing* ring = nullptr;

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 29);
}
}  // namespace

uint64_t dataDigest(uint64_t sofar, const char* bytes, size_t size) {
  // Sums of the words and sums of those sums, in four lanes: each byte's
  // value and its place count, at a cost the samples hardly notice.
  // The lanes side by side, so that the compiler takes them four at a time.
  uint32_t a[4] = {1, 2, 3, 4}, b[4] = {};
  size_t at = 0;
  for (; at + 16 <= size; at += 16) {
    uint32_t w[4];
    std::memcpy(w, bytes + at, sizeof w);
    for (int lane = 0; lane < 4; ++lane) b[lane] += a[lane] += w[lane];
  }
  for (; at < size; ++at) b[0] += a[0] += static_cast<uint8_t>(bytes[at]) + 1u;
  uint64_t h = mix(sofar ^ size);
  for (uint32_t v : {a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]}) h = mix(h + v);
  return h;
}

void useSampleRing(SampleRing* r) { ring = r; }

void DataSender::write(const void* bytes, size_t size) {
  if (piece_.size() + size > kPiece) flush();
  if (size > kPiece) {
    // Too large for a piece: in pieces of its own.
    const char* at = static_cast<const char*>(bytes);
    for (size_t n; size > 0; at += n, size -= n) {
      n = size < kPiece ? size : kPiece;
      piece_.assign(at, n);
      flush();
    }
    return;
  }
  if (piece_.capacity() < kPiece) piece_.reserve(kPiece);
  piece_.append(static_cast<const char*>(bytes), size);
}

void DataSender::flush() {
  if (piece_.empty()) return;
  sent_ += static_cast<int64_t>(piece_.size());
  digest_ = dataDigest(digest_, piece_.data(), piece_.size());
  if (ring != nullptr) {
    ring->put(piece_.data(), piece_.size());
    sendMessage(DataMessage{stream_, static_cast<int64_t>(piece_.size())});
  }
  piece_.clear();
}

void DataSender::end() {
  flush();
  sendMessage(DataEndMessage{stream_, sent_, digest_});
}
