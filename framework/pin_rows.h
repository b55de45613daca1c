#pragma once
// Pins declared as rows: a module lists each pin once, with the member it
// binds to, and the framework answers AudioOp::GetPinProperties and builds
// the pin table from the list. The list index is the pin's row; rows go in
// the order of the module's pin enumerators, which a constexpr check holds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "framework/audio_module.h"
#include "framework/abi/pin_properties.h"

// Where a pin's value lives in a part: the address of one of its members.
template <class Module>
struct PinVariable {
  // Null: the row binds no member and the pin table gives the pin a store.
  void* (*address)(Module& part) noexcept = nullptr;
  // The datatype the member's type holds, or -1 when its type does not say:
  // a float member on an audio pin would have the host write an address
  // into a float.
  int32_t holds = -1;
};

namespace pin_rows_detail {

template <class>
struct MemberPointer;
template <class Class, class Type>
struct MemberPointer<Type Class::*> {
  using Owner = Class;
  using Value = Type;
};

template <class Type>
constexpr int32_t datatypeHeldBy() {
  if constexpr (std::is_same_v<Type, float*>) return static_cast<int32_t>(PinDatatype::Audio);
  if constexpr (std::is_same_v<Type, float>) return static_cast<int32_t>(PinDatatype::Float);
  if constexpr (std::is_same_v<Type, int32_t>) return static_cast<int32_t>(PinDatatype::Int);
  if constexpr (std::is_same_v<Type, int16_t>) return static_cast<int32_t>(PinDatatype::Short);
  if constexpr (std::is_same_v<Type, bool> || std::is_same_v<Type, uint8_t>) return static_cast<int32_t>(PinDatatype::Bool);
  return -1;
}

template <auto Member>
void* addressOf(typename MemberPointer<decltype(Member)>::Owner& part) noexcept {
  return &(part.*Member);
}

}  // namespace pin_rows_detail

// The variable of a row: pinVariable<&GainAudio::input>.
template <auto Member>
inline constexpr PinVariable<typename pin_rows_detail::MemberPointer<decltype(Member)>::Owner> pinVariable{
    &pin_rows_detail::addressOf<Member>,
    pin_rows_detail::datatypeHeldBy<typename pin_rows_detail::MemberPointer<decltype(Member)>::Value>()};

template <class Module>
struct PinRow {
  int32_t pin;  // the module's enumerator for the pin
  const char* name;
  PinDirection direction;
  PinDatatype datatype;
  PinVariable<Module> variable;
  // Written only when the row has them: the host's record keeps its own
  // words otherwise, as it always has for these two fields.
  const char* defaultValue = nullptr;
  uint32_t flags = 0;
};

// Every row at its enumerator's place, as many rows as pins, each named and
// bound to a member of the type its datatype holds. For a static_assert.
template <class Module, size_t N>
constexpr bool pinRowsFollow(const PinRow<Module> (&rows)[N], int32_t pinCount) {
  if (pinCount < 0 || N != static_cast<size_t>(pinCount)) return false;
  for (size_t i = 0; i < N; ++i) {
    const PinRow<Module>& row = rows[i];
    if (row.pin != static_cast<int32_t>(i) || row.name == nullptr) return false;
    if (row.variable.holds >= 0 && row.variable.holds != static_cast<int32_t>(row.datatype)) return false;
  }
  return true;
}

// Fills the record from the row at a list index; false, and the record as it
// was, for any index outside the rows.
template <class Module>
bool writePinRow(std::span<const PinRow<Module>> rows, Module& part, int32_t index,
                 PinProperties* properties) noexcept {
  if (index < 0 || static_cast<size_t>(index) >= rows.size()) return false;
  const PinRow<Module>& row = rows[static_cast<size_t>(index)];
  properties->variable = row.variable.address != nullptr ? row.variable.address(part) : nullptr;
  properties->direction = row.direction;
  properties->datatype = row.datatype;
  properties->name = row.name;
  if (row.defaultValue != nullptr) properties->defaultValue = row.defaultValue;
  if (row.flags != 0) properties->flags = row.flags;
  return true;
}

// An audio part whose pins are its rows. The module defines
//   static std::span<const PinRow<Module>> pinRows() noexcept;
// and never answers getPinProperties itself.
template <class Module>
class PinListModule : public AudioModule {
 public:
  using AudioModule::AudioModule;

  bool getPinProperties(int32_t index, PinProperties* properties) final {
    return writePinRow(Module::pinRows(), static_cast<Module&>(*this), index, properties);
  }
};
