#pragma once
// The two exports every module library has.
#include <cstdint>

#include "framework/abi/calling_convention.h"
#include "framework/abi/host_ops.h"
#include "framework/abi/module_properties.h"

extern "C" {
// Answers 1 and fills the record for module index 0; 0 otherwise.
PLUG_EXPORT int32_t PLUGCALL getModuleProperties(int32_t index, ModuleProperties* properties) noexcept;
// Creates one part of a new instance and answers its plug record, or null.
PLUG_EXPORT void* PLUGCALL makeModule(int32_t index, int32_t kind, HostCallback callback,
                                      uint32_t hostCookie) noexcept;
}
