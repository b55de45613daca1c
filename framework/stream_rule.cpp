/*
 * Turns a rule into a yes or no from the part's input pins, and passes a status chosen by the
 * caller on to its output pins, keeping no state between calls.
 */
#include "framework/stream_rule.h"

#include "framework/audio_module.h"
#include "framework/module_pin.h"

namespace {

// Zero of either sign and NaN count as silence.
bool isNonZero(float sample) { return sample < 0.0f || sample > 0.0f; }

bool streams(ModulePin* input, StreamsWhile rule) noexcept {
  if (input == nullptr) return false;
  const auto status = static_cast<int32_t>(input->status);
  const auto streaming = static_cast<int32_t>(PinStatus::Streaming);
  switch (rule) {
    case StreamsWhile::AtLeastStreaming:
      return status >= streaming;
    case StreamsWhile::AtLeastStreamingOrSounding:
      // The sample is read only when the status is below Streaming; a pin without a buffer reads 0
      // and so stays silent.
      return status >= streaming || isNonZero(input->getValue());
    case StreamsWhile::ExactlyStreaming:
      return status == streaming;
  }
  return false;
}

}  // namespace

bool inputsStream(AudioModule& part, const StreamRule& rule) noexcept {
  for (int32_t pin : rule.inputs) {
    if (streams(part.boundPin(pin), rule.streamsWhile)) return true;
  }
  // An empty input list also ends here, so such a part is static.
  return false;
}

void reportOutputStatus(AudioModule& part, const StreamRule& rule, PinStatus status) noexcept {
  bool anyOutput = false;
  for (int32_t pin : rule.outputs) anyOutput = anyOutput || part.boundPin(pin) != nullptr;
  if (!anyOutput && rule.clock == ClockRead::ForAReport) return;
  // Read once before the loop, so all outputs get the same clock: with outputs {2, 3} and only 3
  // bound, just 3 is told.
  const int32_t clock = part.getSampleClock();
  for (int32_t pin : rule.outputs) {
    if (ModulePin* output = part.boundPin(pin)) output->setOutputStatus(clock, status);
  }
}
