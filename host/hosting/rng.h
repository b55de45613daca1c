#pragma once
// The host's random numbers (the checks' choices, the noise on streaming
// inputs): xorshift64*, the same sequence on every platform for a seed.
#include <cstdint>

// splitmix64's finaliser: every bit of `z` stirred into every bit of the answer.
inline uint64_t mixBits(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed | 1) {}
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // Uniform in -1 ... 1 (1 excluded), in steps of 2^-23.
  float signedUnit() {
    return static_cast<float>(static_cast<double>(next() >> 40) / static_cast<double>(1ull << 24) * 2.0 - 1.0);
  }
  // Uniform in lo ... hi, both included.
  int32_t range(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(next() % static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1));
  }

 private:
  uint64_t state_;
};
