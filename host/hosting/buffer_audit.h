#pragma once
// What the process calls did to an instance's buffers, with the first example
// of each kind of fault: every output sample in range written, none outside
// it, inputs left as the host filled them, nothing non-finite or denormal.
#include <cstdint>
#include <string>
#include <vector>

#include "host/hosting/host_pin.h"

struct BufferAudit {
  int calls = 0;
  int outsideWrites = 0, unwritten = 0, inputsChanged = 0, nonFinite = 0, denormal = 0;
  std::string firstOutside, firstUnwritten, firstInputChanged, firstNonFinite, firstDenormal;

  // Looks at the buffers after one process call over offset ... offset + count;
  // `before` holds each pin's storage as the call found it, `labels` the pins' names.
  void audit(const std::vector<HostPin>& pins, const std::vector<std::vector<float>>& before,
             const std::vector<std::string>& labels, int32_t blockSize, int32_t offset, int32_t count);
};
