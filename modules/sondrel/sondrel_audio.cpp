/*
 * Looks at one sample per process call and sends the GUI part a text message when it differs
 * enough from the last one reported. open() installs the streaming routine; status changes then
 * switch between it and the static one, which does the same work and counts down to sleep. Both
 * routines, and a status change of Signal In, send through sendValue.
 */
#include "modules/sondrel/sondrel_audio.h"

#include <cstdio>

#include "framework/module_pin.h"
#include "modules/sondrel/value_message.h"

namespace {

constexpr const char* kName = "KV_Sondrel";
constexpr const char* kVersion = "2.0";
constexpr const char* kAbout =
    "KV_Sondrel, version 2.0\n"
    "Turns the voltage at Signal In into a number on the float pin Value.\n"
    "Made by morvane.\n"
    "For contact, see the README of the project this module comes from.";

constexpr uint32_t kModuleFlags = kModuleHasGui;
constexpr uint32_t kSignalInFlags = 0x200;  // for the host; the framework does not look at it

// The single-precision value nearest to one millionth.
constexpr double kThreshold = static_cast<double>(0.000001f);

// The host keeps the identifier's address in its ModuleProperties for as
// long as it likes, so the text lives in the library's own storage and no
// instance ever releases it.
const char* identifier() noexcept {
  static char buffer[250];
  // The initializer runs once, even if several threads arrive together, so the text is complete
  // before its address is handed out and does not change afterwards.
  static const char* const text = [] {
    std::snprintf(buffer, sizeof buffer, "morvane %s %s+", kName, kVersion);
    return buffer;
  }();
  return text;
}

}  // namespace

SondrelAudio::SondrelAudio(HostCallback callback, uint32_t hostCookie) noexcept
    : AudioModule(callback, hostCookie), value(0.0f), lastValue(0.0f) {}

bool SondrelAudio::describe(ModuleProperties* properties) {
  properties->name = kName;
  properties->identifier = identifier();
  properties->about = kAbout;
  properties->flags = kModuleFlags;
  properties->frameworkVersion = kFrameworkVersion;
  return true;
}

bool SondrelAudio::getPinProperties(int32_t index, PinProperties* properties) {
  switch (index) {
    case kSignalInPin:
      properties->variable = &signalIn;
      properties->direction = PinDirection::In;
      properties->datatype = PinDatatype::Audio;
      properties->name = "Signal In";
      properties->flags = kSignalInFlags;
      return true;
    case kValuePin:
      properties->variable = &value;
      properties->direction = PinDirection::Out;
      properties->datatype = PinDatatype::Float;
      properties->name = "Value";
      properties->flags = PinFlags::GuiPin;
      return true;
    // Tells the caller that there is no such pin; properties is left untouched.
    default:
      return false;
  }
}

void SondrelAudio::open() {
  AudioModule::open();
  setProcessFunction(processFunctionOf<SondrelAudio, &SondrelAudio::processStreaming>());
}

void SondrelAudio::onPinStatusChange(ModulePin* pin) {
  // Sent without regard to the threshold. lastValue is not updated here, so the next process call
  // may report the same value once more.
  if (pin->index == kSignalInPin) sendValue(static_cast<double>(pin->getValue()) * 10.0);
  if (pin->status == PinStatus::Streaming) {
    setProcessFunction(processFunctionOf<SondrelAudio, &SondrelAudio::processStreaming>());
  } else {
    // Each change to a non-streaming status starts the count afresh, before processStatic can
    // count it down.
    countdown.restart(getBlockSize());
    setProcessFunction(processFunctionOf<SondrelAudio, &SondrelAudio::processStatic>());
  }
}

void SondrelAudio::processStreaming(int32_t bufferOffset, int32_t) {
  const float s = signalIn[bufferOffset];
  const double d = static_cast<double>(s) - static_cast<double>(lastValue);
  // lastValue moves only when a message goes out, so a slow drift adds up: from 0 in steps of
  // 0.0000004, the third sample, 0.0000012 away, is reported. A NaN sample fails both comparisons
  // and leaves lastValue as it was.
  if (d > kThreshold || d < -kThreshold) {
    lastValue = s;
    sendValue(static_cast<double>(s) * 10.0);
  }
}

void SondrelAudio::processStatic(int32_t bufferOffset, int32_t sampleCount) {
  // Comes before the countdown, so that a last change is still reported before the host is asked
  // to sleep.
  processStreaming(bufferOffset, sampleCount);
  if (countdown.countOff(sampleCount)) callHost(HostOp::Sleep);
}

void SondrelAudio::sendValue(double scaled) noexcept {
  char message[kValueMessageSize];
  // A sample of 0.5 arrives here as 5.0 and becomes "d5.000000", 10 bytes with the terminator.
  const int32_t length = formatValueMessage(scaled, message);
  if (length > 0) callHost(HostOp::SendTextToGui, length, 0, message);
}
