#pragma once
// A host double: serves pin count, pin buffers and clocks, and records every
// call a part makes with its six arguments.
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "framework/abi/calling_convention.h"
#include "framework/abi/host_ops.h"

struct HostCall {
  void* record = nullptr;
  int32_t opcode = 0;
  int32_t index = 0;
  int32_t value = 0;
  // For calls that pass a buffer living only for the call (HostOp 11 and 17)
  // the address is not kept: `text` holds what the buffer said instead.
  void* pointer = nullptr;
  float f = 0.0f;
  std::string text;

  bool operator==(const HostCall& other) const;
};
std::ostream& operator<<(std::ostream& out, const HostCall& call);

using HostCalls = std::vector<HostCall>;

// Shorthands for expected calls.
HostCall hostCall(void* record, HostOp op, int32_t index = 0, int32_t value = 0, intptr_t pointer = 0);
HostCall guiHostCall(void* record, GuiHostOp op, int32_t index, float f);
HostCall textCall(void* record, const std::string& text);  // HostOp::SendTextToGui with its byte count
HostCall scratchCall(void* record);                         // HostOp 11 with its 100-byte area

class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  static int32_t PLUGCALL callback(void* record, int32_t opcode, int32_t index, int32_t value, void* pointer,
                                   float f);
  HostCallback hostCallback() const { return &RecordingHost::callback; }

  // What the host answers.
  int32_t pinCount = 0;
  int32_t sampleClock = 0;
  std::map<int32_t, int32_t> blockStartClock;  // by pin; 0 when absent
  std::map<int32_t, float*> pinBuffer;          // by pin; null when absent

  // Runs inside each call, after it is recorded: lets a test look at the
  // part while the host is being called.
  std::function<void(const HostCall&)> onCall;

  HostCalls calls;
  // The calls since the last take, which forgets them.
  HostCalls take();

 private:
  static RecordingHost* active;
};
