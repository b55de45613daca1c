#pragma once
// The record the host drives a GUI part through.
#include <cstddef>
#include <cstdint>

#include "framework/abi/calling_convention.h"

struct GuiPlugRecord;

using GuiDispatcher = int32_t(PLUGCALL*)(GuiPlugRecord* record, int32_t opcode, int32_t index,
                                         int32_t value, void* pointer, float f);

inline constexpr uint32_t kGuiPlugMagic = 0x5345504D;  // bytes in memory 4D 50 45 53

// Lies inside its GUI part; its address is the part's identity.
// Library writes at construction; the host reads; user-interface thread.
struct GuiPlugRecord {
  uint32_t magic;            //  0 kGuiPlugMagic
  int32_t version;           //  4 1
  GuiDispatcher dispatcher;  //  8
  uint32_t hostCookie;       // 12 makeModule's fourth argument, never read
  void* object;              // 16 the GuiModule
  uint32_t reserved[5];      // 20 zero
};
static_assert(offsetof(GuiPlugRecord, magic) == 0);
static_assert(offsetof(GuiPlugRecord, version) == 4);
static_assert(offsetof(GuiPlugRecord, dispatcher) == 8);
static_assert(offsetof(GuiPlugRecord, hostCookie) == 12);
static_assert(offsetof(GuiPlugRecord, object) == 16);
static_assert(offsetof(GuiPlugRecord, reserved) == 20);
static_assert(sizeof(GuiPlugRecord) == 40);
