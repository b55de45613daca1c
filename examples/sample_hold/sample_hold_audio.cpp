#include "examples/sample_hold/sample_hold_audio.h"

#include "framework/module_pin.h"
#include "framework/revision.h"

bool SampleHoldAudio::describe(ModuleProperties* properties) {
  properties->name = "SampleHold";
  properties->identifier = "EX_SampleHold";
  properties->about = "The stateful example module: Input held from each rising edge of Trigger to the next.";
  properties->frameworkVersion = kFrameworkVersion;
  return true;
}

bool SampleHoldAudio::getPinProperties(int32_t index, PinProperties* properties) {
  struct Row {
    float* SampleHoldAudio::*variable;
    PinDirection direction;
    const char* name;
    const char* defaultValue;  // null: left as the host gave it
  };
  static constexpr Row kRows[kPinCount] = {
      {&SampleHoldAudio::input, PinDirection::In, "Input", "0"},
      {&SampleHoldAudio::trigger, PinDirection::In, "Trigger", "0"},
      {&SampleHoldAudio::output, PinDirection::Out, "Output", nullptr},
  };
  // A pin outside the list leaves the record as the host gave it.
  if (index < kInput || index >= kPinCount) return false;
  const Row& row = kRows[index];
  properties->variable = &(this->*row.variable);
  properties->direction = row.direction;
  properties->datatype = PinDatatype::Audio;
  properties->name = row.name;
  if (row.defaultValue != nullptr) properties->defaultValue = row.defaultValue;
  return true;
}

void SampleHoldAudio::open() {
  AudioModule::open();
  setProcessFunction(processFunctionOf<SampleHoldAudio, &SampleHoldAudio::processStreaming>());
}

void SampleHoldAudio::onPinStatusChange(ModulePin*) {
  // Input streaming alone changes nothing the output shows: the status is
  // Trigger's. A host that counted fewer pins has no Trigger (static, low)
  // or no Output.
  ModulePin* decides = boundPin(kTrigger);
  const bool streaming =
      decides != nullptr && static_cast<int32_t>(decides->status) >= static_cast<int32_t>(PinStatus::Streaming);
  const PinStatus status = streaming ? PinStatus::Streaming : PinStatus::OneOff;
  if (ModulePin* out = boundPin(kOutput)) out->setOutputStatus(getSampleClock(), status);
  if (status == PinStatus::Streaming) {
    setProcessFunction(processFunctionOf<SampleHoldAudio, &SampleHoldAudio::processStreaming>());
  } else {
    countdown.restart(getBlockSize());
    setProcessFunction(processFunctionOf<SampleHoldAudio, &SampleHoldAudio::processStatic>());
  }
}

void SampleHoldAudio::processStreaming(int32_t bufferOffset, int32_t sampleCount) noexcept {
  for (int32_t i = bufferOffset; i < bufferOffset + sampleCount; ++i) {
    // NaN compares false, so it reads as low.
    const bool high = trigger[i] > kThreshold;
    if (high && !triggerHigh) held = input[i];
    triggerHigh = high;
    output[i] = held;
  }
}

void SampleHoldAudio::processStatic(int32_t bufferOffset, int32_t sampleCount) noexcept {
  processStreaming(bufferOffset, sampleCount);
  if (countdown.countOff(sampleCount)) callHost(HostOp::Sleep);
}
