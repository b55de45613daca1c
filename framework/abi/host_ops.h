#pragma once
// Calls from a part to the host.
#include <cstdint>

#include "framework/abi/calling_convention.h"

// The host's function. record is the calling part's plug record; float is a
// 32-bit float in one stack word. host serves it; on the thread of the caller.
using HostCallback = int32_t(PLUGCALL*)(void* record, int32_t opcode, int32_t index, int32_t value,
                                        void* pointer, float f);

// From audio parts.
enum class HostOp : int32_t {
  SetOutputStatus = 0,         // index pin, value PinStatus, pointer the sample clock
  GetSampleClock = 3,          // answers the current sample clock
  GetPinBuffer = 7,            // index pin; answers the address of its sample buffer
  GetBlockStartClock = 8,      // index pin; answers the clock of element 0 of its buffer
  Sleep = 10,                  // the host may stop processing until the next status change
  ScratchArea = 11,            // pointer a 100-byte area the host may write; nothing is read back
  GetPinCount = 14,            // answers the number of pins the host holds for the part
  SendTextToGui = 17,          // index byte count with terminator, pointer the text
  ProcessFunctionChanged = 22, // the host re-reads the record's process entry
};

// From GUI parts.
enum class GuiHostOp : int32_t {
  SetPinValue = 15,  // index pin, float the new value
};

// The code's name for messages; null for a code the set does not hold.
constexpr const char* name(HostOp op) {
  switch (op) {
    case HostOp::SetOutputStatus: return "SetOutputStatus";
    case HostOp::GetSampleClock: return "GetSampleClock";
    case HostOp::GetPinBuffer: return "GetPinBuffer";
    case HostOp::GetBlockStartClock: return "GetBlockStartClock";
    case HostOp::Sleep: return "Sleep";
    case HostOp::ScratchArea: return "ScratchArea";
    case HostOp::GetPinCount: return "GetPinCount";
    case HostOp::SendTextToGui: return "SendTextToGui";
    case HostOp::ProcessFunctionChanged: return "ProcessFunctionChanged";
  }
  return nullptr;
}

constexpr const char* name(GuiHostOp op) {
  switch (op) {
    case GuiHostOp::SetPinValue: return "SetPinValue";
  }
  return nullptr;
}
