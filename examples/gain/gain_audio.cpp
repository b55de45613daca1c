/*
 * Halves an audio input and lets the host stop calling once that input is still. open() starts on
 * the streaming routine; after that each pin status change picks the routine anew from the Input's
 * status. The static routine does the same arithmetic but draws on a countdown, which
 * onPinStatusChange restarts before installing it.
 */
#include "examples/gain/gain_audio.h"

#include "framework/module_pin.h"
#include "framework/revision.h"

bool GainAudio::describe(ModuleProperties* properties) {
  properties->name = "Gain";
  properties->identifier = "EX_Gain";
  properties->about = "The example module: its input at half the level.";
  properties->frameworkVersion = kFrameworkVersion;
  return true;
}

bool GainAudio::getPinProperties(int32_t index, PinProperties* properties) {
  // A pin outside the list leaves the record as the host gave it.
  if (index != kInput && index != kOutput) return false;
  properties->datatype = PinDatatype::Audio;
  switch (index) {
    case kInput:
      properties->variable = &input;
      properties->direction = PinDirection::In;
      properties->name = "Input";
      properties->defaultValue = "0";
      return true;
    case kOutput:
      properties->variable = &output;
      properties->direction = PinDirection::Out;
      properties->name = "Output";
      return true;
  }
  return false;
}

void GainAudio::open() {
  AudioModule::open();
  setProcessFunction(processFunctionOf<GainAudio, &GainAudio::processStreaming>());
}

void GainAudio::onPinStatusChange(ModulePin*) {
  // A host that counted fewer pins has no Input (static at 0 V) or no Output.
  ModulePin* in = boundPin(kInput);
  // Compared as numbers, so a status of 3 counts as streaming while 1, 0 and -1 do not.
  const bool streaming =
      in != nullptr && static_cast<int32_t>(in->status) >= static_cast<int32_t>(PinStatus::Streaming);
  const PinStatus status = streaming ? PinStatus::Streaming : PinStatus::OneOff;
  if (ModulePin* out = boundPin(kOutput)) out->setOutputStatus(getSampleClock(), status);
  if (status == PinStatus::Streaming) {
    setProcessFunction(processFunctionOf<GainAudio, &GainAudio::processStreaming>());
  } else {
    // Restarted with the block size current at this change, so the still level fills a whole block
    // before sleep is asked for: with 64, calls of 63 and 1 samples ask on the second.
    countdown.restart(getBlockSize());
    setProcessFunction(processFunctionOf<GainAudio, &GainAudio::processStatic>());
  }
}

void GainAudio::processStreaming(int32_t bufferOffset, int32_t sampleCount) noexcept {
  for (int32_t i = bufferOffset; i < bufferOffset + sampleCount; ++i) output[i] = input[i] * kGain;
}

void GainAudio::processStatic(int32_t bufferOffset, int32_t sampleCount) noexcept {
  processStreaming(bufferOffset, sampleCount);
  if (countdown.countOff(sampleCount)) callHost(HostOp::Sleep);
}
