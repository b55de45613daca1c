#pragma once
// How long a static routine goes on before it asks the host to sleep: a
// status change that leaves the inputs static restarts the count at a block's
// worth of samples, every call counts its samples off, and from the call that
// uses the count up the part asks for sleep on every call until the next
// status change restarts it.
#include <cstdint>
#include <limits>

class SleepCountdown {
 public:
  // Any block size the host set, zero or negative included.
  void restart(int32_t samples) noexcept { left_ = samples; }

  // Counts one call's samples off; true once the part should ask for sleep.
  // Counting stops at 0 or below and saturates, so neither a host that keeps
  // calling long after sleep was asked nor a negative or absurd sample count
  // can wrap the count or bring it back above zero.
  bool countOff(int32_t sampleCount) noexcept {
    if (left_ > 0) {
      // left_ >= 1, so the difference stays above the 32-bit minimum.
      const int64_t left = static_cast<int64_t>(left_) - sampleCount;
      left_ = left > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(left);
    }
    return left_ <= 0;
  }

  int32_t left() const noexcept { return left_; }

 private:
  int32_t left_ = 0;
};
