#pragma once
// Codes of the audio dispatcher, host to audio part. Compared unsigned; a
// code not listed does nothing and answers 0. Every code arrives on the
// host's audio thread.
#include <cstdint>

enum class AudioOp : uint32_t {
  // Once, after makeModule: the part builds its pin table (asking the host for
  // its pin count) and installs its first process routine. Answers 0.
  Open = 0,
  // Once, last: the part closes and destroys itself; the record is gone when
  // the call returns. Answers 1.
  Close = 1,
  // Any time, before or after Open: the float argument into the record's
  // sampleRate. Answers 0.
  SetSampleRate = 2,
  // Any time, before or after Open: the value argument (not the index) into
  // the record's blockSize. Answers 0.
  SetBlockSize = 3,
  // Any time: index the list entry, pointer a PinProperties the part fills;
  // answers 1 inside the list and 0 past its end, writing nothing then.
  GetPinProperties = 6,
  // After Open: a notice, with the index passed on when above 0. Answers 0.
  Notify = 8,
  // After Open: value, index and pointer passed on, in that order. Answers 0.
  Deliver = 12,
  // After Open, current framework only: answers the library's one
  // ProcessFunctionInfo, filled for the asking part; the host reads it before
  // asking again. The earlier framework answers 0.
  GetProcessFunctionInfo = 13,
};

// The code's name for messages; null for a code the set does not hold.
constexpr const char* name(AudioOp op) {
  switch (op) {
    case AudioOp::Open: return "Open";
    case AudioOp::Close: return "Close";
    case AudioOp::SetSampleRate: return "SetSampleRate";
    case AudioOp::SetBlockSize: return "SetBlockSize";
    case AudioOp::GetPinProperties: return "GetPinProperties";
    case AudioOp::Notify: return "Notify";
    case AudioOp::Deliver: return "Deliver";
    case AudioOp::GetProcessFunctionInfo: return "GetProcessFunctionInfo";
  }
  return nullptr;
}
