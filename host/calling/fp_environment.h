#pragma once
// The floating-point environment of a thread: the SSE control and status
// register and the x87 control word. Whatever sets them sets them for every
// module in the process, so a library must leave them as it found them.
#include <cstdint>

// MXCSR bits 0-5 are the sticky exception flags, raised by any arithmetic;
// the rest (denormals-are-zero, masks, rounding, flush-to-zero) are controls.
inline constexpr uint32_t kMxcsrControlBits = ~0x3Fu;

struct FpEnvironment {
  uint32_t mxcsr = 0;
  uint16_t x87Control = 0;

  bool sameSseControl(const FpEnvironment& other) const {
    return ((mxcsr ^ other.mxcsr) & kMxcsrControlBits) == 0;
  }
  bool sameX87Control(const FpEnvironment& other) const { return x87Control == other.x87Control; }
  bool sameControls(const FpEnvironment& other) const { return sameSseControl(other) && sameX87Control(other); }
};

// This thread's environment.
FpEnvironment readFpEnvironment();
// Sets this thread's environment to `environment`, sticky flags included.
void setFpEnvironment(const FpEnvironment& environment);
