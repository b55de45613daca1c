#pragma once
// The bytes of a command's outputs on their way from the child to its
// parent: slots of memory the two share, so that a render's samples cross
// with a copy in and a copy out, not through the kernel's pipe in pieces.
// The child fills the next slot and says so in a sealed Data message; the
// parent copies that slot out and frees it. Of the shared memory the parent
// reads nothing but the bytes a message names, and trusts them no more than
// the stream's sealed end allows (data_stream.h).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Large enough that the messages cost little beside the samples, small
// enough that the ring is a small part of what a render holds. Windows
// pays more for each message, and its parent looks at the channel every few
// milliseconds only: there the ring holds tens of milliseconds of samples.
#if defined(_WIN32)
inline constexpr size_t kRingSlotBytes = 512 * 1024;
#else
inline constexpr size_t kRingSlotBytes = 128 * 1024;
#endif
inline constexpr uint32_t kRingSlots = 8;

class SampleRing {
 public:
  // The parent's, made before the child starts: a forked child has it as
  // well. ok() is false where the system refused the memory.
  SampleRing();
  // Windows: the child's, from the handles its parent handed over.
  explicit SampleRing(const std::vector<long long>& handles);
  ~SampleRing();
  SampleRing(const SampleRing&) = delete;
  SampleRing& operator=(const SampleRing&) = delete;
  bool ok() const { return view_ != nullptr; }
  // Windows: what the child is handed, in this order.
  std::vector<long long> handles() const;

  // The child's: waits until the parent has freed a slot, then copies
  // `size` bytes (at most a slot) into it.
  void put(const char* bytes, size_t size);
  // The parent's: the next slot's first `size` bytes, copied out once, and
  // the slot freed. False, and nothing taken, for a size no slot holds.
  bool take(size_t size, std::string& bytes);

 private:
  // The shared page's. The parent only ever stores its own count there, and
  // reads `asleep` only to know whether to wake the child: whatever the
  // library writes to them stalls or hurries its own process, never the parent.
  struct Counters {
    std::atomic<uint32_t> freed{0};   // slots the parent has taken
    std::atomic<uint32_t> asleep{0};  // the child may be waiting for one
  };
  Counters& counters() const;
  char* slot(uint32_t count) const;
  // Platform-specific: the child sleeps until the count of slots freed is
  // no longer `freed` (or wakes for nothing); the parent wakes it.
  void sleepWhileFreedIs(uint32_t freed);
  void wakeChild();
  void unmap();

  void* view_ = nullptr;  // a page of counters, then the slots
  long long mapping_ = 0, wake_ = 0;  // Windows: the mapping, and the event that wakes the child
  uint32_t sent_ = 0, taken_ = 0;  // the child's count, and the parent's
};

// The size of the shared memory: a page, then the slots.
inline constexpr size_t kRingHeaderBytes = 4096;
inline constexpr size_t kRingBytes = kRingHeaderBytes + kRingSlots * kRingSlotBytes;
