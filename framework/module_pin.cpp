/*
 * Ties a host pin to the memory its value lives in and passes stream status between host and part.
 * bind comes first: it sets the owner the other methods test and the variable through which
 * getValue finds the sample buffer.
 */
#include "framework/module_pin.h"

#include <cstdint>

#include "framework/audio_module.h"
#include "framework/revision.h"

ModulePin::~ModulePin() = default;

void ModulePin::bind(AudioModule* pinOwner, int32_t pinIndex, PinDatatype pinDatatype, void* pinVariable) noexcept {
  owner = pinOwner;
  index = pinIndex;
  datatype = pinDatatype;
  status = PinStatus::Stopped;
  variable = pinVariable;
  store.intValue = 0;
  if (variable != nullptr) return;  // for an audio pin the host writes the buffer address there

  switch (datatype) {
    case PinDatatype::Short:
      store.shortValue = 0;
      break;
    case PinDatatype::Bool:
      store.boolValue = 0;
      break;
    case PinDatatype::Audio:
      // The host answers the address as a 32-bit integer; a 0 leaves the buffer null, and getValue
      // then gives 0.
      store.buffer = reinterpret_cast<float*>(static_cast<intptr_t>(owner->callHost(HostOp::GetPinBuffer, index)));
      break;
    case PinDatatype::Float:
      store.floatValue = 0.0f;
      break;
    case PinDatatype::Int:
      if constexpr (!storesIntPins(kFrameworkRevision)) return;
      store.intValue = 0;
      break;
    default:
      return;  // no store: the variable stays null
  }
  // From here the variable points into this object, so the pin must stay at its address while
  // bound.
  variable = &store;
}

void ModulePin::setStatus(PinStatus newStatus) noexcept {
  status = newStatus;
  if (owner != nullptr) owner->onPinStatusChange(this);
  if (newStatus == PinStatus::OneOff) status = PinStatus::Stopped;
}

float ModulePin::getValue() noexcept {
  if (owner == nullptr || datatype != PinDatatype::Audio) return 0.0f;
  // The buffer's first sample belongs to the start clock: with start 1000 and now 1010, getValue
  // reads buffer[10].
  const int32_t start = owner->callHost(HostOp::GetBlockStartClock, index);
  const int32_t now = owner->getSampleClock();
  const float* buffer = *static_cast<float* const*>(variable);
  if (buffer == nullptr) return 0.0f;
  // Clocks may wrap; the distance is what counts.
  return buffer[static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start))];
}

void ModulePin::setOutputStatus(int32_t clock, PinStatus newStatus) noexcept {
  if (owner == nullptr) return;
  owner->callHost(HostOp::SetOutputStatus, index, static_cast<int32_t>(newStatus),
                  reinterpret_cast<void*>(static_cast<intptr_t>(clock)));
}
