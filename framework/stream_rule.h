#pragma once
// When a part streams: the inputs that decide, what makes one of them stream,
// and the outputs told of each choice. A module states its rule as a
// constant; the framework applies it on every stream-status change.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "framework/abi/pin_properties.h"

class AudioModule;

// A few of a module's pins, by index. Built at compile time only, so a list
// longer than it holds stops the build instead of losing a pin.
class PinSet {
 public:
  static constexpr int32_t kCapacity = 8;

  constexpr PinSet() = default;
  consteval PinSet(std::initializer_list<int32_t> pins) {
    if (pins.size() > static_cast<size_t>(kCapacity)) tooManyPins();
    for (int32_t pin : pins) pins_[count_++] = pin;
  }

  constexpr const int32_t* begin() const { return pins_; }
  constexpr const int32_t* end() const { return pins_ + count_; }

 private:
  static void tooManyPins() {}  // not constexpr: reaching it is a compile error

  int32_t pins_[kCapacity] = {};
  int32_t count_ = 0;
};

// What makes one deciding input stream. Statuses compare as signed numbers,
// so a status of -1 is below every named one.
enum class StreamsWhile : int32_t {
  // Its status is Streaming or above.
  AtLeastStreaming,
  // The same, or its current sample is non-zero (read only when its status
  // does not decide): a static input held away from zero keeps the part
  // going. Zero of either sign and NaN are silent.
  AtLeastStreamingOrSounding,
  // Its status is Streaming exactly: any other, 3 included, is static.
  ExactlyStreaming,
};

// When the sample clock for the output report is read.
enum class ClockRead : int32_t {
  // Only when a named output is there to be told.
  ForAReport,
  // On every change, outputs or not (a host that counted too few pins still
  // sees the same clock read).
  OnEveryChange,
};

struct StreamRule {
  // The part streams while any of them does. A pin the host did not count
  // is static at 0.
  PinSet inputs;
  StreamsWhile streamsWhile = StreamsWhile::AtLeastStreaming;
  // Each told the choice (Streaming, or OneOff for static) with the sample
  // clock; one the host did not count is not told.
  PinSet outputs{};
  ClockRead clock = ClockRead::ForAReport;
};

// Whether the rule's inputs stream now; reads an input's sample only where
// the rule asks for it.
bool inputsStream(AudioModule& part, const StreamRule& rule) noexcept;
// Tells the rule's outputs the status, with the sample clock.
void reportOutputStatus(AudioModule& part, const StreamRule& rule, PinStatus status) noexcept;
