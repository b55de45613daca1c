#pragma once
// The revisions of the module framework, each by the number it reports in
// ModuleProperties::frameworkVersion, and what sets them apart. A library is
// built against one revision; the host knows it only by that number.
#include <cstdint>

// In the order they came; they compare by their numbers.
enum class FrameworkRevision : int32_t {
  Earlier = 2100,
  Current = 2190,
};

constexpr int32_t versionNumber(FrameworkRevision revision) { return static_cast<int32_t>(revision); }

// The revision a reported number stands for: any number below the current
// revision's is taken for the earlier one.
constexpr FrameworkRevision revisionOf(int32_t frameworkVersion) {
  return frameworkVersion < versionNumber(FrameworkRevision::Current) ? FrameworkRevision::Earlier
                                                                      : FrameworkRevision::Current;
}

// What the current revision changed, one question each.

// Pins flagged PinFlags::GuiPin without PinFlags::DualPin take no audio pin
// number; before, every listed pin took the next one.
constexpr bool skipsGuiOnlyPins(FrameworkRevision r) { return r >= FrameworkRevision::Current; }
// AudioOp::Notify with an index above 0 goes on to an operation of its own,
// a virtual slot the earlier revision lacks.
constexpr bool notifiesIndex(FrameworkRevision r) { return r >= FrameworkRevision::Current; }
// AudioOp::GetProcessFunctionInfo is answered; before, it answered 0.
constexpr bool answersProcessFunctionInfo(FrameworkRevision r) { return r >= FrameworkRevision::Current; }
// A PinDatatype::Int pin listed without a variable gets a store; before, its
// variable stayed null.
constexpr bool storesIntPins(FrameworkRevision r) { return r >= FrameworkRevision::Current; }
// getModuleProperties writes the version for every index, before it looks
// at the index; now for module index 0 only, as the description did.
constexpr bool writesVersionForEveryIndex(FrameworkRevision r) { return r < FrameworkRevision::Current; }
