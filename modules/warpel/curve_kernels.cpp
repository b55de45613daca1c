/*
 * Chooses a kernel by walking down the table from a ceiling until the CPU supports a row. Ids
 * serve as indexes into the table, so the order of the enum, the order of the rows and the order
 * of speed must stay the same. Plain ends the walk, as it needs no CPU support.
 */
#include "modules/warpel/curve_kernels.h"

#include <cpuid.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct KernelRow {
  CurveKernelId id;
  const char* name;
  CurveKernel kernel;
};
// In order of speed, slowest first.
constexpr KernelRow kKernels[kCurveKernelCount] = {
    {CurveKernelId::Plain, "plain", &plainCurve},
    {CurveKernelId::Sse2, "sse2", &sse2Curve},
    {CurveKernelId::Avx2, "avx2", &avx2Curve},
};

const KernelRow& rowOf(CurveKernelId id) {
  const int index = static_cast<int>(id);
  // An id outside the table gets the plain row, so callers receive a valid name and function for
  // any value.
  return kKernels[index >= 0 && index < kCurveKernelCount ? index : 0];
}

bool supported(CurveKernelId id, CpuSupport cpu) {
  switch (id) {
    case CurveKernelId::Plain:
      return true;
    case CurveKernelId::Sse2:
      return cpu.sse2;
    case CurveKernelId::Avx2:
      return cpu.avx2 && cpu.sse2;
  }
  return false;
}

// The extended control register 0: which register states the OS saves.
uint64_t readXcr0() {
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

const char* curveKernelName(CurveKernelId id) noexcept { return rowOf(id).name; }

CurveKernel curveKernelOf(CurveKernelId id) noexcept { return rowOf(id).kernel; }

CpuSupport detectCpuSupport() noexcept {
  CpuSupport cpu{false, false};
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return cpu;
  cpu.sse2 = (edx & bit_SSE2) != 0;
  // The OSXSAVE test must stay on the left: xgetbv faults where the system has not enabled it.
  // Both bits of 0x6 are needed; a value of 0x2 would mean that only the XMM state is saved.
  const bool osSavesYmm = (ecx & bit_OSXSAVE) != 0 && (readXcr0() & 0x6) == 0x6;  // XMM and YMM state
  const bool avx = (ecx & bit_AVX) != 0;
  // Leaves with sse2 as already found, so a machine without usable AVX still gets that kernel.
  if (!osSavesYmm || !avx) return cpu;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return cpu;
  cpu.avx2 = (ebx & bit_AVX2) != 0;
  return cpu;
}

CurveKernelId chooseCurveKernel(const char* request, CpuSupport cpu) noexcept {
  // An unset or unknown request leaves the ceiling at the fastest row.
  int ceiling = kCurveKernelCount - 1;
  if (request != nullptr) {
    for (const KernelRow& row : kKernels) {
      if (std::strcmp(request, row.name) == 0) ceiling = static_cast<int>(row.id);
    }
  }
  // With "avx2" requested on a CPU that has only SSE2, row 2 fails and row 1 is returned. With
  // "sse2" requested the walk starts at row 1, so AVX2 is not tried even where it is supported.
  for (int i = ceiling; i > 0; --i) {
    if (supported(kKernels[i].id, cpu)) return kKernels[i].id;
  }
  return CurveKernelId::Plain;
}

CurveKernelId chosenCurveKernel() noexcept {
  return chooseCurveKernel(std::getenv(kCurveKernelVariable), detectCpuSupport());
}
