#pragma once
// The wire records of an audio part: the record the host drives it through,
// the process routine value, the library's process-function info and the
// event record the host passes in.
#include <cstddef>
#include <cstdint>

#include "framework/abi/calling_convention.h"

struct AudioPlugRecord;
struct ModuleEvent;

using AudioDispatcher = int32_t(PLUGCALL*)(AudioPlugRecord* record, int32_t opcode, int32_t index,
                                           int32_t value, void* pointer, float f);
// Called with the record's object, the buffer offset and the sample count.
using ProcessRoutine = void(PLUGCALL*)(void* object, int32_t bufferOffset, int32_t sampleCount);
using EventEntry = void(PLUGCALL*)(void* object, const ModuleEvent* event);

// Lies inside its audio part; its address is the part's identity.
// Library writes; the host reads. process changes on the audio thread.
struct AudioPlugRecord {
  uint32_t magic;              //  0 per-library constant
  int32_t version;             //  4 always 1
  uint32_t hostCookie;         //  8 makeModule's fourth argument, never interpreted
  void* object;                // 12 the AudioModule; first argument of process and event
  uint32_t reserved16;         // 16 zero
  AudioDispatcher dispatcher;  // 20
  ProcessRoutine process;      // 24 the current routine
  EventEntry event;            // 28
  uint32_t reserved32[4];      // 32 zero
  float sampleRate;            // 48 host sets through AudioOp::SetSampleRate
  int32_t blockSize;           // 52 host sets through AudioOp::SetBlockSize
};
static_assert(offsetof(AudioPlugRecord, magic) == 0);
static_assert(offsetof(AudioPlugRecord, version) == 4);
static_assert(offsetof(AudioPlugRecord, hostCookie) == 8);
static_assert(offsetof(AudioPlugRecord, object) == 12);
static_assert(offsetof(AudioPlugRecord, reserved16) == 16);
static_assert(offsetof(AudioPlugRecord, dispatcher) == 20);
static_assert(offsetof(AudioPlugRecord, process) == 24);
static_assert(offsetof(AudioPlugRecord, event) == 28);
static_assert(offsetof(AudioPlugRecord, reserved32) == 32);
static_assert(offsetof(AudioPlugRecord, sampleRate) == 48);
static_assert(offsetof(AudioPlugRecord, blockSize) == 52);
static_assert(sizeof(AudioPlugRecord) == 56);

// The current process routine; AudioOp 13 hands out its address.
// Library writes; audio thread.
struct ProcessFunction {
  ProcessRoutine routine;  //  0 called as the process entry is
  uint32_t extra1;         //  4 zero
  uint32_t extra2;         //  8 zero
  uint32_t extra3;         // 12 zero
};
static_assert(offsetof(ProcessFunction, routine) == 0);
static_assert(offsetof(ProcessFunction, extra1) == 4);
static_assert(offsetof(ProcessFunction, extra2) == 8);
static_assert(offsetof(ProcessFunction, extra3) == 12);
static_assert(sizeof(ProcessFunction) == 16);

// One per library; AudioOp 13 fills it for the asking part. Library writes;
// the host reads it before asking again.
struct ProcessFunctionInfo {
  int32_t tag;                // 0 1
  int32_t size;               // 4 sizeof(ProcessFunction)
  ProcessFunction* function;  // 8 the asking part's current ProcessFunction
  uint32_t reserved;          // 12 0
};
static_assert(offsetof(ProcessFunctionInfo, tag) == 0);
static_assert(offsetof(ProcessFunctionInfo, size) == 4);
static_assert(offsetof(ProcessFunctionInfo, function) == 8);
static_assert(offsetof(ProcessFunctionInfo, reserved) == 12);
static_assert(sizeof(ProcessFunctionInfo) == 16);

enum class ModuleEventType : int32_t {
  PinStatus = 0,  // intValue1 the new PinStatus, ptrValue the pin index
  Data = 2,       // timeStamp, intValue1 and the low 16 bits of intValue2 are passed on
  Call = 21,      // ptrValue a routine run as a member operation of the part
};

// The type's name for messages; null for a type the set does not hold.
constexpr const char* name(ModuleEventType type) {
  switch (type) {
    case ModuleEventType::PinStatus: return "PinStatus";
    case ModuleEventType::Data: return "Data";
    case ModuleEventType::Call: return "Call";
  }
  return nullptr;
}

// The host's event; read only during the event call. The host's record may be
// longer: these are the fields the framework reads.
struct ModuleEvent {
  int32_t timeStamp;     //  0
  ModuleEventType type;  //  4
  int32_t intValue1;     //  8
  int32_t intValue2;     // 12
  void* ptrValue;        // 16
};
static_assert(offsetof(ModuleEvent, timeStamp) == 0);
static_assert(offsetof(ModuleEvent, type) == 4);
static_assert(offsetof(ModuleEvent, intValue1) == 8);
static_assert(offsetof(ModuleEvent, intValue2) == 12);
static_assert(offsetof(ModuleEvent, ptrValue) == 16);
static_assert(sizeof(ModuleEvent) == 20);
