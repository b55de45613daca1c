#pragma once
// What each module library binds to the shared exports: its description
// routine, its audio part class, its GUI part class if it has one, and the
// magic its audio records carry. Every library defines `libraryBinding` once,
// in a source file of its own.
#include <cstdint>
#include <new>

#include "framework/audio_module.h"
#include "framework/gui_module.h"
#include "framework/abi/gui_plug_record.h"
#include "framework/abi/host_ops.h"
#include "framework/abi/module_properties.h"

struct LibraryBinding {
  uint32_t audioMagic;
  bool (*describe)(ModuleProperties* properties);
  // Each answers the new part, or null when memory is exhausted.
  AudioModule* (*createAudio)(HostCallback callback, uint32_t hostCookie) noexcept;
  GuiPlugRecord* (*createGui)(HostCallback callback, uint32_t hostCookie) noexcept;  // null: no GUI part
};

extern const LibraryBinding libraryBinding;

template <class Audio>
AudioModule* createAudioPart(HostCallback callback, uint32_t hostCookie) noexcept {
  return new (std::nothrow) Audio(callback, hostCookie);
}

template <class Audio>
constexpr LibraryBinding bindAudioOnly(uint32_t audioMagic) noexcept {
  return LibraryBinding{audioMagic, &Audio::describe, &createAudioPart<Audio>, nullptr};
}

template <class Gui>
GuiPlugRecord* createGuiPart(HostCallback callback, uint32_t hostCookie) noexcept {
  Gui* part = new (std::nothrow) Gui(callback, hostCookie);
  return part != nullptr ? part->record() : nullptr;
}

template <class Audio, class Gui>
constexpr LibraryBinding bindAudioAndGui(uint32_t audioMagic) noexcept {
  return LibraryBinding{audioMagic, &Audio::describe, &createAudioPart<Audio>, &createGuiPart<Gui>};
}
