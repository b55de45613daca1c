/*
 * Connects the curve kernels to the host: a constant table holds a streaming and a static routine
 * for each kernel, and the stored kernel id picks the row. open chooses the kernel and installs
 * its streaming routine. From then on a status change on any pin looks at Wake alone, reports the
 * resulting status on Output and swaps one of the two routines in. Both shape samples in the same
 * way, but the static one also runs down a countdown that the status change restarted, and ends by
 * asking the host to sleep.
 */
#include "modules/warpel/warpel_audio.h"

#include <iterator>

#include "framework/module_pin.h"

namespace {

struct CurveRoutines {
  ProcessFunction streaming, stationary;
};
// The kernel is a template argument, so each row gets routines of its own and no kernel is chosen
// while samples are processed.
template <CurveKernel Kernel>
constexpr CurveRoutines routinesWith() {
  return {processFunctionOf<WarpelAudio, &WarpelAudio::processStreaming<Kernel>>(),
          processFunctionOf<WarpelAudio, &WarpelAudio::processStatic<Kernel>>()};
}
// In the order of CurveKernelId.
constexpr CurveRoutines kRoutines[kCurveKernelCount] = {
    routinesWith<&plainCurve>(), routinesWith<&sse2Curve>(), routinesWith<&avx2Curve>()};

// An id outside the table gets row 0, the plain kernel, instead of a read past the end.
const CurveRoutines& routinesOf(CurveKernelId kernel) {
  const int index = static_cast<int>(kernel);
  return kRoutines[index >= 0 && index < kCurveKernelCount ? index : 0];
}

constexpr char kName[] = "Warpel";
constexpr char kIdentifier[] = "NQ_Warpel";
constexpr char kAbout[] =
    "Made by NQ in 2004.\n"
    "Free for anyone to use, copy and pass on.\n"
    "Comes as it is, without any warranty of quality or fitness for a purpose.\n"
    "Version 1";

struct PinRow {
  WarpelAudio::Pin pin;
  // A pointer to member, so one constant table serves all instances; getPinProperties applies it
  // to its own object.
  float* WarpelAudio::*variable;
  PinDirection direction;
  const char* name;
  const char* defaultValue;  // null: the caller's value stays
};

constexpr PinRow kPins[] = {
    {WarpelAudio::kInput, &WarpelAudio::input, PinDirection::In, "Input", "0"},
    {WarpelAudio::kCurve, &WarpelAudio::curve, PinDirection::In, "Curve", "5"},
    {WarpelAudio::kSqueeze, &WarpelAudio::squeeze, PinDirection::In, "Squeeze", "0"},
    {WarpelAudio::kWake, &WarpelAudio::wake, PinDirection::In, "Wake", "0"},
    {WarpelAudio::kOutput, &WarpelAudio::output, PinDirection::Out, "Output", nullptr},
};

// The list index is the host index: every pin has its row, at its index.
constexpr bool rowsFollowThePins() {
  if (std::size(kPins) != WarpelAudio::kPinCount) return false;
  for (int32_t i = 0; i < WarpelAudio::kPinCount; ++i) {
    // Swapping the Curve and Squeeze rows would give kPins[1].pin == 2 and stop the build.
    if (kPins[i].pin != i) return false;
  }
  return true;
}
static_assert(rowsFollowThePins());

// Zero of either sign and NaN count as silence.
bool isNonZero(float sample) { return sample < 0.0f || sample > 0.0f; }

}  // namespace

WarpelAudio::WarpelAudio(HostCallback callback, uint32_t hostCookie) noexcept : AudioModule(callback, hostCookie) {}

WarpelAudio::~WarpelAudio() = default;

bool WarpelAudio::describe(ModuleProperties* properties) {
  properties->name = kName;
  properties->identifier = kIdentifier;
  properties->about = kAbout;
  return true;
}

bool WarpelAudio::getPinProperties(int32_t index, PinProperties* properties) {
  if (index < 0 || index >= kPinCount) return false;
  const PinRow& row = kPins[index];
  properties->variable = &(this->*row.variable);
  properties->direction = row.direction;
  properties->datatype = PinDatatype::Audio;
  properties->name = row.name;
  if (row.defaultValue != nullptr) properties->defaultValue = row.defaultValue;
  return true;
}

ProcessFunction WarpelAudio::streamingFunction(CurveKernelId kernel) noexcept {
  return routinesOf(kernel).streaming;
}

ProcessFunction WarpelAudio::staticFunction(CurveKernelId kernel) noexcept { return routinesOf(kernel).stationary; }

void WarpelAudio::open() {
  AudioModule::open();
  // Must come before the routine is installed, which reads kernel. A second open installs the
  // streaming routine again, even if the static one was in place, until the next status change.
  kernel = chosenCurveKernel();
  setProcessFunction(streamingFunction(kernel));
  // The host may write up to 100 bytes here; nothing is read back. Zeroed so
  // that no stack contents reach the host.
  char scratch[100] = {};
  callHost(HostOp::ScratchArea, 0, 0, scratch);
}

void WarpelAudio::onPinStatusChange(ModulePin*) {
  // A host that counted fewer than five pins has no Wake or no Output: a
  // missing Wake counts as static at zero, a missing Output is not reported.
  PinStatus status = PinStatus::OneOff;
  if (ModulePin* wakePin = boundPin(kWake)) {
    if (static_cast<int32_t>(wakePin->status) >= static_cast<int32_t>(PinStatus::Streaming)) {
      // A Wake that is static but not zero also keeps the part streaming: 0.5 gives Streaming, 0
      // gives OneOff.
      status = PinStatus::Streaming;
    } else if (isNonZero(wakePin->getValue())) {
      status = PinStatus::Streaming;
    }
  }

  const int32_t clock = getSampleClock();
  if (ModulePin* outputPin = boundPin(kOutput)) outputPin->setOutputStatus(clock, status);

  if (status == PinStatus::Streaming) {
    setProcessFunction(streamingFunction(kernel));
  } else {
    // Restarted before the static routine can run, so each such status change grants a fresh block
    // before sleep.
    countdown.restart(getBlockSize());
    setProcessFunction(staticFunction(kernel));
  }
}

template <CurveKernel Kernel>
void WarpelAudio::processStreaming(int32_t bufferOffset, int32_t sampleCount) noexcept {
  // Both controls are read once, at the first sample of the range; a change later in the range has
  // no effect until the next call.
  const CurveControls controls = curveControls(curve[bufferOffset], squeeze[bufferOffset]);
  Kernel(controls, input + bufferOffset, output + bufferOffset, sampleCount);
}

template <CurveKernel Kernel>
void WarpelAudio::processStatic(int32_t bufferOffset, int32_t sampleCount) noexcept {
  // Shaping comes first, so Output holds this call's samples before the host is asked to sleep.
  processStreaming<Kernel>(bufferOffset, sampleCount);
  if (countdown.countOff(sampleCount)) callHost(HostOp::Sleep);
}
