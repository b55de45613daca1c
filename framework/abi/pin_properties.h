#pragma once
// How a module describes one pin to the host.
#include <cstddef>
#include <cstdint>

enum class PinDirection : int32_t {
  In = 0,
  Out = 1,
};

// Codes the framework gives a meaning; a module may report any other code,
// which reaches the host unchanged.
enum class PinDatatype : int32_t {
  Short = 0,  // 16-bit value
  Text = 1,
  Bool = 4,   // 8-bit value
  Audio = 5,  // the variable holds the address of the sample buffer
  Float = 6,  // 32-bit float
  Int = 8,    // 32-bit integer
};

// The flag bits the framework examines; every other bit reaches the host unexamined.
struct PinFlags {
  static constexpr uint32_t AutoDuplicate = 0x8;  // on the last listed pin: surplus host pins copy it
  static constexpr uint32_t GuiPin = 0x400;       // belongs to the GUI part: no audio pin number
  static constexpr uint32_t DualPin = 0x8000;     // with GuiPin: numbered all the same
};

enum class PinStatus : int32_t {
  Stopped = 0,
  OneOff = 1,
  Streaming = 2,
};

// The status's name for messages; null for a value the set does not hold.
constexpr const char* name(PinStatus status) {
  switch (status) {
    case PinStatus::Stopped: return "Stopped";
    case PinStatus::OneOff: return "OneOff";
    case PinStatus::Streaming: return "Streaming";
  }
  return nullptr;
}

// Filled by the module for AudioOp::GetPinProperties and for the pin-table
// build; the caller owns it. Texts stay owned by the module.
struct PinProperties {
  void* variable;            //  0 module writes: the pin's variable, or null
  PinDirection direction;    //  4 module writes
  PinDatatype datatype;      //  8 module writes
  const char* name;          // 12 module writes
  const char* defaultValue;  // 16 module writes, or leaves it
  uint32_t reserved20;       // 20 not written by modules
  uint32_t flags;            // 24 module writes, or leaves it: PinFlags
  uint32_t reserved28;       // 28 not written by modules
};
static_assert(offsetof(PinProperties, variable) == 0);
static_assert(offsetof(PinProperties, direction) == 4);
static_assert(offsetof(PinProperties, datatype) == 8);
static_assert(offsetof(PinProperties, name) == 12);
static_assert(offsetof(PinProperties, defaultValue) == 16);
static_assert(offsetof(PinProperties, reserved20) == 20);
static_assert(offsetof(PinProperties, flags) == 24);
static_assert(offsetof(PinProperties, reserved28) == 28);
static_assert(sizeof(PinProperties) == 32);
