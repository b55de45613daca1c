#pragma once
// The bytes of a command's outputs on their way from the child to its
// parent: slots of memory the two share, so that a render's samples cross
// with a copy in and a copy out, not through the kernel's pipe in pieces.
// The child fills the next slot and says so in a sealed Data message; the
// parent copies that slot out and frees it. Of the shared memory the parent
// reads nothing but the bytes a message names, and trusts them no more than
// the stream's sealed end allows (data_stream.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t kRingSlotBytes = 512 * 1024;
// Enough that a parent that looks in only now and then (Windows) does not hold up the child.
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
  // Every page of the slots in this process, at once: what a command holds
  // is then the same however long it runs. The parent's are claimed as made.
  void claim();

  // The child's: waits until the parent has freed a slot, then copies
  // `size` bytes (at most a slot) into it.
  void put(const char* bytes, size_t size);
  // The parent's: the next slot's first `size` bytes, copied out once, and
  // the slot freed. False, and nothing taken, for a size no slot holds.
  bool take(size_t size, std::string& bytes);

 private:
  char* slot(uint32_t count) const;
  // Platform-specific: the child waits while `sent` slots leave none free;
  // the parent tells it that `taken` have been freed.
  void waitForFree(uint32_t sent);
  void tellFreed(uint32_t taken);
  void unmap();

  void* view_ = nullptr;  // a page of counters, then the slots
  long long mapping_ = 0, freeSlots_ = 0;  // Windows: the mapping, and a semaphore counting free slots
  uint32_t sent_ = 0, taken_ = 0;  // the child's count, and the parent's
};

// The size of the shared memory: a page, then the slots.
inline constexpr size_t kRingHeaderBytes = 4096;
inline constexpr size_t kRingBytes = kRingHeaderBytes + kRingSlots * kRingSlotBytes;
