/*
 * Sends the level at Signal In to the GUI part as text, by two paths. process() compares one
 * sample per call with the last one it reported, and beforeStreamChoice() sends a changed pin
 * value without that comparison. Both scale by ten and end in sendValue(), which formats the
 * message and hands it to the host. After construction only process() sets lastValue, so a send
 * from beforeStreamChoice() leaves its reference point alone.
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
  // The lambda runs once, on the first call; later calls get the same finished text.
  static const char* const text = [] {
    std::snprintf(buffer, sizeof buffer, "morvane %s %s+", kName, kVersion);
    return buffer;
  }();
  return text;
}

}  // namespace

SondrelAudio::SondrelAudio(HostCallback callback, uint32_t hostCookie) noexcept
    : StreamingModule(callback, hostCookie), value(0.0f), lastValue(0.0f) {}

bool SondrelAudio::describe(ModuleProperties* properties) {
  properties->name = kName;
  properties->identifier = identifier();
  properties->about = kAbout;
  properties->flags = kModuleFlags;
  return true;
}

std::span<const PinRow<SondrelAudio>> SondrelAudio::pinRows() noexcept {
  static constexpr PinRow<SondrelAudio> kRows[] = {
      {kSignalInPin, "Signal In", PinDirection::In, PinDatatype::Audio, pinVariable<&SondrelAudio::signalIn>, nullptr,
       kSignalInFlags},
      {kValuePin, "Value", PinDirection::Out, PinDatatype::Float, pinVariable<&SondrelAudio::value>, nullptr,
       PinFlags::GuiPin},
  };
  static_assert(pinRowsFollow(kRows, kPinCount));
  return kRows;
}

void SondrelAudio::open() { startStreaming(streamRoutinesOf<SondrelAudio, &SondrelAudio::process>()); }

void SondrelAudio::beforeStreamChoice(ModulePin* changed) noexcept {
  if (changed->index == kSignalInPin) sendValue(static_cast<double>(changed->getValue()) * 10.0);
}

void SondrelAudio::process(int32_t bufferOffset, int32_t) {
  const float s = signalIn[bufferOffset];
  const double d = static_cast<double>(s) - static_cast<double>(lastValue);
  // The comparison is with the last sample sent, not the previous block's, so slow drift adds up:
  // blocks rising by 0.0000004 send on the third, at 0.0000012. A NaN sample fails both tests and
  // is neither sent nor stored.
  if (d > kThreshold || d < -kThreshold) {
    lastValue = s;
    sendValue(static_cast<double>(s) * 10.0);
  }
}

void SondrelAudio::sendValue(double scaled) noexcept {
  char message[kValueMessageSize];
  // The length counts the leading 'd' and the terminator: 5.0 gives "d5.000000", length 10. NaN
  // gives 0 and sends nothing.
  const int32_t length = formatValueMessage(scaled, message);
  if (length > 0) callHost(HostOp::SendTextToGui, length, 0, message);
}
