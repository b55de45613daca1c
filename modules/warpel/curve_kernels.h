#pragma once
// Which kernel of the transfer curve a part uses: the fastest the CPU and the
// operating system support, unless WARPEL_KERNEL names one (for tests and
// comparisons). Chosen once, when a part opens.
#include "modules/warpel/transfer_curve.h"

enum class CurveKernelId { Plain, Sse2, Avx2 };
inline constexpr int kCurveKernelCount = 3;

// Lower case, as WARPEL_KERNEL takes it: "plain", "sse2", "avx2".
const char* curveKernelName(CurveKernelId id) noexcept;
CurveKernel curveKernelOf(CurveKernelId id) noexcept;

// What this machine can run. avx2 also means the operating system saves the
// 256-bit registers (XGETBV), without which AVX instructions fault.
struct CpuSupport {
  bool sse2;
  bool avx2;
};
CpuSupport detectCpuSupport() noexcept;

inline constexpr char kCurveKernelVariable[] = "WARPEL_KERNEL";

// The kernel for a request (the variable's value, or null when unset) on a
// CPU. Unset, empty or unknown: the fastest supported. A named kernel the CPU
// cannot run is never installed; the fastest supported one below it is.
CurveKernelId chooseCurveKernel(const char* request, CpuSupport cpu) noexcept;

// The choice as a part makes it at open: from the variable and this CPU.
CurveKernelId chosenCurveKernel() noexcept;
