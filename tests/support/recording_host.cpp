/*
 * Answers a part's host calls from values a test sets, and logs them for comparison with expected
 * calls. The callback receives no pointer to its host object, so it finds it through one static
 * pointer, which the constructor sets and the destructor clears. A call is logged first, then
 * shown to onCall, and answered last, so onCall can still change the answer.
 */
#include "tests/support/recording_host.h"

#include <bit>
#include <cstring>
#include <iomanip>

RecordingHost* RecordingHost::active = nullptr;

namespace {
// For these operations the log keeps text instead of the address, so that expected calls can be
// written without knowing where the caller's buffer lay.
bool carriesCallBuffer(int32_t opcode) {
  return opcode == static_cast<int32_t>(HostOp::SendTextToGui) || opcode == static_cast<int32_t>(HostOp::ScratchArea);
}
}  // namespace

// The float is compared by its bits: 0.0f and -0.0f differ, while a NaN equals another of the same
// pattern.
bool HostCall::operator==(const HostCall& other) const {
  return record == other.record && opcode == other.opcode && index == other.index && value == other.value &&
         pointer == other.pointer && std::bit_cast<uint32_t>(f) == std::bit_cast<uint32_t>(other.f) &&
         text == other.text;
}

std::ostream& operator<<(std::ostream& out, const HostCall& call) {
  out << "{record " << call.record << ", op " << call.opcode << ", index " << call.index << ", value "
      << call.value << ", pointer " << call.pointer << ", float 0x" << std::hex
      << std::bit_cast<uint32_t>(call.f) << std::dec;
  if (!call.text.empty()) out << ", text \"" << call.text << "\"";
  return out << "}";
}

HostCall hostCall(void* record, HostOp op, int32_t index, int32_t value, intptr_t pointer) {
  return HostCall{record, static_cast<int32_t>(op), index, value, reinterpret_cast<void*>(pointer), 0.0f, {}};
}

HostCall guiHostCall(void* record, GuiHostOp op, int32_t index, float f) {
  return HostCall{record, static_cast<int32_t>(op), index, 0, nullptr, f, {}};
}

// The index counts the terminator: "abc" is announced as 4 bytes.
HostCall textCall(void* record, const std::string& text) {
  return HostCall{record, static_cast<int32_t>(HostOp::SendTextToGui), static_cast<int32_t>(text.size() + 1), 0,
                  nullptr, 0.0f, text};
}

HostCall scratchCall(void* record) {
  return HostCall{record, static_cast<int32_t>(HostOp::ScratchArea), 0, 0, nullptr, 0.0f, "<100-byte area>"};
}

RecordingHost::RecordingHost() { active = this; }
RecordingHost::~RecordingHost() {
  // If a newer host has taken over, its registration must survive the end of this one.
  if (active == this) active = nullptr;
}

HostCalls RecordingHost::take() {
  HostCalls taken;
  taken.swap(calls);
  return taken;
}

int32_t PLUGCALL RecordingHost::callback(void* record, int32_t opcode, int32_t index, int32_t value, void* pointer,
                                         float f) {
  RecordingHost* host = active;
  if (host == nullptr) return 0;
  HostCall call{record, opcode, index, value, pointer, f, {}};
  if (carriesCallBuffer(opcode)) {
    call.pointer = nullptr;
    if (pointer == nullptr) {
      call.text = "<null>";
    } else if (opcode == static_cast<int32_t>(HostOp::ScratchArea)) {
      // The part may not rely on what a host leaves there; scribble over it.
      std::memset(pointer, 0xA5, 100);
      call.text = "<100-byte area>";
    } else {
      // Exactly the bytes announced, which must end in the terminator.
      const char* text = static_cast<const char*>(pointer);
      // Testing index first keeps the read inside the buffer. "abc" announced as 4 is logged as
      // "abc"; announced as 3 it ends in 'c' and becomes "<bad length 3>".
      call.text = index > 0 && text[index - 1] == '\0' ? std::string(text, index - 1)
                                                       : "<bad length " + std::to_string(index) + ">";
    }
  }
  host->calls.push_back(call);
  // Passes the local copy, not the logged element: onCall may call take() or cause further calls,
  // either of which can invalidate references into the log.
  if (host->onCall) host->onCall(call);

  switch (static_cast<HostOp>(opcode)) {
    case HostOp::GetPinCount:
      return host->pinCount;
    case HostOp::GetSampleClock:
      return host->sampleClock;
    case HostOp::GetBlockStartClock: {
      auto it = host->blockStartClock.find(index);
      return it == host->blockStartClock.end() ? 0 : it->second;
    }
    case HostOp::GetPinBuffer: {
      auto it = host->pinBuffer.find(index);
      return it == host->pinBuffer.end() ? 0 : static_cast<int32_t>(reinterpret_cast<intptr_t>(it->second));
    }
    default:
      return 0;
  }
}
