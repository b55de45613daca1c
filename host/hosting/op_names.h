/*
 * Plugs the code sets into {fmt} through one formatter template. A CodeSet specialization supplies
 * the prefix and an unqualified name(code) supplies the word, so a further enum needs both before
 * it can be printed this way.
 */
#pragma once
// The interface's code sets in messages: "AudioOp::SetSampleRate", or
// "AudioOp 9" for a code the set does not hold. Through {fmt}:
//   fmt::format("{} answered {}", AudioOp::Open, answer)
#include <fmt/format.h>

#include <type_traits>

#include "framework/abi/audio_ops.h"
#include "framework/abi/audio_plug_record.h"
#include "framework/abi/gui_ops.h"
#include "framework/abi/host_ops.h"
#include "framework/abi/module_properties.h"
#include "framework/abi/pin_properties.h"

// Declared but not defined: for a type without a specialization kName cannot be named, so the
// formatter below drops out and {fmt} treats that type as it otherwise would.
template <class Set>
struct CodeSet;
template <> struct CodeSet<AudioOp> { static constexpr const char* kName = "AudioOp"; };
template <> struct CodeSet<GuiOp> { static constexpr const char* kName = "GuiOp"; };
template <> struct CodeSet<HostOp> { static constexpr const char* kName = "HostOp"; };
template <> struct CodeSet<GuiHostOp> { static constexpr const char* kName = "GuiHostOp"; };
template <> struct CodeSet<ModuleEventType> { static constexpr const char* kName = "ModuleEventType"; };
template <> struct CodeSet<PinStatus> { static constexpr const char* kName = "PinStatus"; };
template <> struct CodeSet<PartKind> { static constexpr const char* kName = "PartKind"; };

template <class Set>
struct fmt::formatter<Set, char, std::void_t<decltype(CodeSet<Set>::kName)>> : fmt::formatter<fmt::string_view> {
  template <class Context>
  auto format(Set code, Context& context) const {
    // A null from name() means the set does not hold the code.
    if (const char* known = name(code)) return fmt::format_to(context.out(), "{}::{}", CodeSet<Set>::kName, known);
    // The cast matters: passed as a Set, the argument would come straight back to this formatter.
    return fmt::format_to(context.out(), "{} {}", CodeSet<Set>::kName, static_cast<std::underlying_type_t<Set>>(code));
  }
};
