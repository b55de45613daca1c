#pragma once
// One entry of an audio part's pin table: binds a host pin to the module's
// variable, keeps the pin's stream status, reads an audio input's current
// sample and reports an output's status.
#include <cstdint>

#include "framework/abi/pin_properties.h"

class AudioModule;

class ModulePin {
 public:
  ModulePin() noexcept = default;
  ModulePin(const ModulePin&) = delete;
  ModulePin& operator=(const ModulePin&) = delete;
  virtual ~ModulePin();

  void bind(AudioModule* owner, int32_t index, PinDatatype datatype, void* variable) noexcept;
  bool isBound() const noexcept { return owner != nullptr; }
  // Applies a stream-status event; a OneOff status lasts for the owner's call only.
  void setStatus(PinStatus status) noexcept;
  // The current sample of an audio pin; 0 for a pin without a buffer.
  float getValue() noexcept;
  // The clock travels in the pointer argument.
  void setOutputStatus(int32_t clock, PinStatus status) noexcept;

  void* variable = nullptr;      // the module's variable, the pin's store, or null
  AudioModule* owner = nullptr;  // null while unbound
  int32_t index = 0;             // the host's pin index
  PinStatus status = PinStatus::Stopped;
  PinDatatype datatype = PinDatatype::Short;
  union Store {
    int16_t shortValue;
    uint8_t boolValue;
    int32_t intValue;
    float floatValue;
    float* buffer;
  } store{};  // the pin's own value when the module gives no variable
};
