#pragma once
// A ModuleProperties record as a host holds it: longer than the part a
// library may write, every word set to a sentinel, so a test sees exactly
// which words the library wrote.
#include <cstdint>

#include "framework/abi/module_properties.h"

inline constexpr uint32_t kUntouched = 0xDEADBEEF;

struct HostRecord {
  uint32_t words[10];

  ModuleProperties* properties() { return reinterpret_cast<ModuleProperties*>(words); }
};

inline HostRecord untouchedRecord() {
  HostRecord h;
  for (uint32_t& w : h.words) w = kUntouched;
  return h;
}
