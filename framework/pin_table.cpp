// Binding the host's pins to the module's list, once, at open.
#include <cstddef>
#include <cstring>
#include <new>

#include "framework/audio_module.h"
#include "framework/module_pin.h"
#include "framework/revision.h"

namespace {

// Whether a listed pin takes a place in the audio part's numbering.
bool takesAudioIndex(const PinProperties& properties) {
  if constexpr (!skipsGuiOnlyPins(kFrameworkRevision)) return true;
  return (properties.flags & PinFlags::GuiPin) == 0 || (properties.flags & PinFlags::DualPin) != 0;
}

void clear(PinProperties& properties) { std::memset(&properties, 0, sizeof properties); }

}  // namespace

void AudioModule::buildPinTable() noexcept {
  // A host may open a part twice: the table of the first open goes.
  delete[] pins;
  pins = nullptr;
  pinCount_ = 0;
  int32_t count = callHost(HostOp::GetPinCount);
  if (count > 0) {
    // A count the host cannot back with memory leaves the part without pins.
    pins = static_cast<size_t>(count) <= (SIZE_MAX - 16) / sizeof(ModulePin) ? new (std::nothrow) ModulePin[count] : nullptr;
    if (pins == nullptr) count = 0;
  }
  pinCount_ = count > 0 ? count : 0;
  const int32_t n = pinCount_;

  PinProperties properties;
  clear(properties);
  int32_t listIndex = 0;
  int32_t hostIndex = 0;
  bool listed = getPinProperties(0, &properties);
  while (listed && hostIndex < n) {
    if (takesAudioIndex(properties)) {
      pins[hostIndex].bind(this, hostIndex, properties.datatype, properties.variable);
      ++hostIndex;
    }
    ++listIndex;
    clear(properties);
    listed = getPinProperties(listIndex, &properties);
  }

  // The last pin asked for (index -1 when the module lists none) decides
  // whether the host's surplus pins are copies of it.
  clear(properties);
  getPinProperties(listIndex - 1, &properties);
  if (!takesAudioIndex(properties) || (properties.flags & PinFlags::AutoDuplicate) == 0) return;
  for (int32_t k = hostIndex; k < n; ++k) pins[k].bind(this, k, properties.datatype, nullptr);
}
