#pragma once
// Bytes a command's child sends for one of the parent's outputs: in pieces
// through the memory it shares with its parent (sample_ring.h), each told
// by a sealed message, with a sealed end that counts them and carries their
// digest, so that bytes added, lost or changed on the way are found before
// the parent keeps any.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/isolation/protocol_messages.h"
#include "host/isolation/sample_ring.h"

// The digest of a stream with `bytes` added to what `sofar` covers: bytes
// lost, added, changed or moved show. Fast rather than strong: whatever
// could forge it on purpose could forge the seal too.
uint64_t dataDigest(uint64_t sofar, const char* bytes, size_t size);

// In the child: the ring every stream's pieces go through. Without one
// they go nowhere, and the parent finds the stream short at its end.
void useSampleRing(SampleRing* ring);

// The child's side of one stream.
class DataSender {
 public:
  explicit DataSender(int64_t stream) : stream_(stream) {}
  DataSender(const DataSender&) = delete;
  DataSender& operator=(const DataSender&) = delete;
  // Kept until a piece (a slot) is full; a write that fits a piece stays in one.
  void write(const void* bytes, size_t size);
  // What is kept, then the sealed end.
  void end();

 private:
  void flush();
  int64_t stream_;
  std::string piece_;
  int64_t sent_ = 0;
  uint64_t digest_ = 0;
};

// The parent's side of one stream: what came, and whether the end agrees.
class DataCheck {
 public:
  void take(std::string_view bytes) {
    received_ += static_cast<int64_t>(bytes.size());
    digest_ = dataDigest(digest_, bytes.data(), bytes.size());
  }
  bool agrees(const DataEndMessage& end) const { return end.bytes == received_ && end.digest == digest_; }

 private:
  int64_t received_ = 0;
  uint64_t digest_ = 0;
};
