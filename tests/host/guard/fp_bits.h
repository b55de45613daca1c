#pragma once
// The MXCSR and x87 control word bits the guard's tests set.
#include <cstdint>

inline constexpr uint32_t kExceptionFlags = 0x3F;
inline constexpr uint32_t kInexact = 0x0020;
inline constexpr uint32_t kDenormalsAreZero = 0x0040;
inline constexpr uint32_t kRoundingBits = 0x6000;
inline constexpr uint32_t kRoundDown = 0x2000;
inline constexpr uint32_t kFlushToZero = 0x8000;
inline constexpr uint16_t kX87Precision = 0x0300;
inline constexpr uint16_t kX87RoundUp = 0x0800;
