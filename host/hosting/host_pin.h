#pragma once
// One pin as the host holds it: an audio pin's buffer sits between guard
// samples, and host-written bits fill what the part has not written.
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/abi/pin_properties.h"

// Fills host-written bits around and into buffers; a sample that still holds
// them was not written.
inline constexpr uint32_t kSentinelBits = 0x7FD1CE5A;
// The guard zones of inputs hold a finite value instead: a part that reads
// them computes a number, so the read shows as such (buffers.reads-outside)
// rather than as a sentinel carried into an output and taken for an unwritten sample.
inline constexpr uint32_t kInputGuardBits = 0x4B5E1E5A;
inline constexpr int kGuardSamples = 64;

struct HostPin {
  int listIndex = -1;  // the module's list entry it was bound from; -1: none
  PinProperties properties{};
  bool audio = false;
  bool output = false;
  std::vector<float> storage;  // guard, blockSize samples, guard
  std::vector<float> input;    // what an input holds for the current block
  PinStatus status = PinStatus::Stopped;
  float staticValue = 0.0f;
  float* data() { return storage.data() + kGuardSamples; }
};

inline float sentinel() {
  float f;
  std::memcpy(&f, &kSentinelBits, sizeof f);
  return f;
}
inline float inputGuard() {
  float f;
  std::memcpy(&f, &kInputGuardBits, sizeof f);
  return f;
}
inline bool isSentinel(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits == kSentinelBits;
}
