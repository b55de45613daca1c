#pragma once
// What the process calls did to an instance's buffers, with the first example
// of each kind of fault: every output sample in range written, none outside
// it, inputs left as the host filled them, nothing non-finite or denormal.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/hosting/host_pin.h"

enum class AuditKind { Outside, Unwritten, InputChanged, NonFinite, Denormal };
constexpr size_t kAuditKinds = static_cast<size_t>(AuditKind::Denormal) + 1;

// Fail: a host refuses a library for it. Warn: a host only tells of it.
enum class AuditSeverity { Fail, Warn };

struct AuditFinding {
  AuditKind kind;
  AuditSeverity severity;
  int64_t count;     // samples of the kind over every call
  std::string text;  // what it is, with the first: the pin, the sample and the call's range
};

class BufferAudit {
 public:
  // Looks at the buffers after one process call over offset ... offset + count;
  // `before` holds each pin's storage as the call found it, `labels` the pins' names.
  void audit(const std::vector<HostPin>& pins, const std::vector<std::vector<float>>& before,
             const std::vector<std::string>& labels, int32_t blockSize, int32_t offset, int32_t count);

  // Each kind found so far, in the order of AuditKind.
  std::vector<AuditFinding> findings() const;

 private:
  struct Tally {
    int64_t count = 0;
    std::string first;
  };
  std::array<Tally, kAuditKinds> tallies_;
};
