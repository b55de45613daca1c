#include "framework/exports.h"

#include "framework/library_binding.h"
#include "framework/revision.h"

int32_t PLUGCALL getModuleProperties(int32_t index, ModuleProperties* properties) noexcept {
  if (properties == nullptr) return 0;
  if constexpr (writesVersionForEveryIndex(kFrameworkRevision)) properties->frameworkVersion = kFrameworkVersion;
  if (index != 0) return 0;
  // The version is the framework's to report, so no module writes it; it
  // goes first, and a description that writes another has the last word.
  properties->frameworkVersion = kFrameworkVersion;
  libraryBinding.describe(properties);
  return 1;
}

void* PLUGCALL makeModule(int32_t index, int32_t kind, HostCallback callback, uint32_t hostCookie) noexcept {
  if (index != 0) return nullptr;
  switch (static_cast<PartKind>(kind)) {
    case PartKind::Audio: {
      AudioModule* part = libraryBinding.createAudio(callback, hostCookie);
      return part != nullptr ? part->record() : nullptr;
    }
    case PartKind::Gui:
      return libraryBinding.createGui != nullptr ? libraryBinding.createGui(callback, hostCookie) : nullptr;
    default:
      return nullptr;
  }
}
