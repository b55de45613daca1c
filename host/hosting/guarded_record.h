#pragma once
// A record the host hands to a library, followed by a guard zone of known
// bytes: a library that writes past the record's end writes into the guard,
// not into the host, and the host can tell how far it wrote.
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr size_t kRecordGuardBytes = 64;
inline constexpr uint8_t kRecordGuardByte = 0xC5;

template <class Record>
class GuardedRecord {
 public:
  GuardedRecord() { arm(); }
  GuardedRecord(const GuardedRecord&) = delete;
  GuardedRecord& operator=(const GuardedRecord&) = delete;

  Record* get() { return reinterpret_cast<Record*>(bytes_); }
  const Record* get() const { return reinterpret_cast<const Record*>(bytes_); }
  // Fills the guard zone again (the record keeps what it holds).
  void arm() { std::memset(bytes_ + sizeof(Record), kRecordGuardByte, kRecordGuardBytes); }
  // Bytes past the record's end up to the last changed guard byte; 0 when the guard is intact.
  size_t overrun() const {
    for (size_t i = kRecordGuardBytes; i > 0; --i)
      if (bytes_[sizeof(Record) + i - 1] != kRecordGuardByte) return i;
    return 0;
  }

 private:
  alignas(8) uint8_t bytes_[sizeof(Record) + kRecordGuardBytes] = {};
};
