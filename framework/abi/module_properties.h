#pragma once
// What getModuleProperties fills and what makeModule is asked to create.
#include <cstddef>
#include <cstdint>

// Owned by the host; the library only writes into it. Texts stay owned by the
// library and valid while it is loaded.
struct ModuleProperties {
  const char* name;          //  0 library writes: display name
  const char* identifier;    //  4 library writes: identifier
  const char* about;         //  8 library writes: lines separated by line feeds
  uint32_t hostWord12;       // 12 no library writes it
  uint32_t flags;            // 16 library writes, if it has flags to report
  int32_t frameworkVersion;  // 20 library writes
  // The host's record may go on; nothing at or beyond offset 24 is written.
};
static_assert(offsetof(ModuleProperties, name) == 0);
static_assert(offsetof(ModuleProperties, identifier) == 4);
static_assert(offsetof(ModuleProperties, about) == 8);
static_assert(offsetof(ModuleProperties, hostWord12) == 12);
static_assert(offsetof(ModuleProperties, flags) == 16);
static_assert(offsetof(ModuleProperties, frameworkVersion) == 20);
static_assert(sizeof(ModuleProperties) == 24);

// The kind argument of makeModule.
enum class PartKind : int32_t {
  Audio = 1,  // answers the part's AudioPlugRecord
  Gui = 2,    // answers the part's GuiPlugRecord
};

// The kind's name for messages; null for a value the set does not hold.
constexpr const char* name(PartKind kind) {
  switch (kind) {
    case PartKind::Audio: return "Audio";
    case PartKind::Gui: return "Gui";
  }
  return nullptr;
}

// Module flag of a library whose module has a GUI part.
inline constexpr uint32_t kModuleHasGui = 0x100;
