#pragma once
// Codes of the audio dispatcher, host to audio part. Compared unsigned.
#include <cstdint>

enum class AudioOp : uint32_t {
  Open = 0,
  Close = 1,                    // the part closes and destroys itself; answers 1
  SetSampleRate = 2,            // the float argument
  SetBlockSize = 3,             // the value argument
  GetPinProperties = 6,         // index, pointer a PinProperties; answers 1 or 0
  Notify = 8,
  Deliver = 12,                 // value, index, pointer
  GetProcessFunctionInfo = 13,  // the current framework answers its ProcessFunctionInfo; the earlier one 0
};
