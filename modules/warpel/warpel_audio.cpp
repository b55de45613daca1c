/*
 * Sets up one Warpel part and shapes its blocks. A table built at compile time holds the routines
 * for each curve kernel; open picks a kernel for this machine and installs its entry, and process
 * then reads the two controls once per call and hands the range to the kernel fixed in its
 * template argument.
 */
#include "modules/warpel/warpel_audio.h"

namespace {

// In the order of CurveKernelId.
template <CurveKernel Kernel>
constexpr StreamRoutines routinesWith() {
  return streamRoutinesOf<WarpelAudio, &WarpelAudio::process<Kernel>>();
}
// Filling the table only takes the kernels' addresses; none of their instructions run here.
constexpr StreamRoutines kRoutines[kCurveKernelCount] = {routinesWith<&plainCurve>(), routinesWith<&sse2Curve>(),
                                                        routinesWith<&avx2Curve>()};

// An id outside the table falls back to entry 0, the plain curve.
const StreamRoutines& routinesOf(CurveKernelId kernel) {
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

}  // namespace

WarpelAudio::WarpelAudio(HostCallback callback, uint32_t hostCookie) noexcept : StreamingModule(callback, hostCookie) {}

WarpelAudio::~WarpelAudio() = default;

bool WarpelAudio::describe(ModuleProperties* properties) {
  properties->name = kName;
  properties->identifier = kIdentifier;
  properties->about = kAbout;
  return true;
}

std::span<const PinRow<WarpelAudio>> WarpelAudio::pinRows() noexcept {
  constexpr PinDirection in = PinDirection::In;
  constexpr PinDatatype audio = PinDatatype::Audio;
  // Static, because the returned span points into this array and would dangle with an ordinary
  // local.
  static constexpr PinRow<WarpelAudio> kRows[] = {
      {kInput, "Input", in, audio, pinVariable<&WarpelAudio::input>, "0"},
      {kCurve, "Curve", in, audio, pinVariable<&WarpelAudio::curve>, "5"},
      {kSqueeze, "Squeeze", in, audio, pinVariable<&WarpelAudio::squeeze>, "0"},
      {kWake, "Wake", in, audio, pinVariable<&WarpelAudio::wake>, "0"},
      {kOutput, "Output", PinDirection::Out, audio, pinVariable<&WarpelAudio::output>},
  };
  static_assert(pinRowsFollow(kRows, kPinCount));
  return kRows;
}

ProcessFunction WarpelAudio::streamingFunction(CurveKernelId kernel) noexcept {
  return routinesOf(kernel).streaming;
}

ProcessFunction WarpelAudio::staticFunction(CurveKernelId kernel) noexcept { return routinesOf(kernel).stationary; }

void WarpelAudio::open() {
  kernel = chosenCurveKernel();
  startStreaming(routinesOf(kernel));
  // The host may write up to 100 bytes here; nothing is read back. Zeroed so
  // that no stack contents reach the host.
  char scratch[100] = {};
  callHost(HostOp::ScratchArea, 0, 0, scratch);
}

template <CurveKernel Kernel>
void WarpelAudio::process(int32_t bufferOffset, int32_t sampleCount) noexcept {
  // Both controls are taken at the first sample of the range and held for the whole call. A
  // squeeze sample of 0 gives s = 0.5 and k = 0.5 * 9 + 1 = 5.5, which lands in the hard-hold
  // regime.
  const CurveControls controls = curveControls(curve[bufferOffset], squeeze[bufferOffset]);
  Kernel(controls, input + bufferOffset, output + bufferOffset, sampleCount);
}
