#pragma once
// Rows of the Warpel transfer curve: Curve, Squeeze and Input at one sample,
// and the output's exact bit pattern. Shared by the module's tests and the
// tests through the built library.
#include <cstdint>
#include <limits>

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr uint32_t kAnyNaN = 0x7FC00000;  // expected: any NaN

// Expected patterns were worked out apart from this code, rounding to float
// at each step where the curve rounds; the comments give the values.
struct CurveRow {
  float curve, squeeze, input;
  uint32_t expected;
  const char* shows;
};
inline const CurveRow kCurveRows[] = {
    {-0.5f, -0.5f, 0.25f, 0x3EE00000, "0.4375: zero squeeze, c = 0, d - d^3/2 at d = 0.5"},
    {-0.5f, -0.5f, 0.5f, 0x3F000000, "0.5: reference point d = 1"},
    {-0.5f, -0.5f, 0.505f, 0x3EFD5CEA, "0.494850: d is the float 1.01 itself, not above it: cubic"},
    {-0.5f, -0.5f, 0.5050001f, 0x3F0147B0, "0.505000: d above 1.01 passes through"},
    {-0.5f, -0.5f, -0.6f, 0xBF19999A, "-0.600000: d below -1.01 passes through"},
    {0.5f, -0.5f, 0.8f, 0x3F4CCCCD, "0.800000: pass-through ignores Curve"},
    {-0.2f, -0.5f, -0.2f, 0xBE88CE70, "-0.267200: zero squeeze, c = 0.3"},
    {0.5f, -0.5f, -0.2f, 0xBD03126F, "-0.0320000: zero squeeze, c = 1, d^3/2 at d = -0.4"},
    {-0.5f, -0.49999997f, 0.8f, 0x3E8C0000, "0.2734375: s just above 0 holds 1.6 at 1.25"},
    {0.0f, 0.0f, 0.5f, 0x3F000000, "0.5: k = 5.5 keeps d = 1"},
    {0.0f, 0.0f, 0.55f, 0x3F200000, "0.625: squeezed 1.55 held at 1.25, c = 0.5"},
    {0.0f, 0.0f, 0.45f, 0x3E666662, "0.225000: squeezed 0.449999869, c = 0.5 gives d/2"},
    {0.0f, 0.0f, 0.0f, 0xBF000000, "-0.5: squeezed -4.5 held at -1"},
    {0.2f, -0.25f, 0.4f, 0x3DE89A05, "0.113575: c = 0.7, k = 3.25, squeezed 0.35"},
    {0.0f, -0.3f, 0.3f, 0xBD75C284, "-0.0600000: s = 0.2, squeezed -0.12"},
    {0.7f, 0.7f, 0.9f, 0x3F7A0000, "0.9765625: both controls clamped to 1, held at 1.25"},
    {0.0f, 0.5f, -0.3f, 0xBF000000, "-0.5: s = 1, negative input: fast floor"},
    {0.0f, -0.45f, -0.5f, 0xBF399999, "-0.725000: s = 0.05, soft limit gives -1.45"},
    {-0.5f, -0.45f, -0.5f, 0x3D983110, "0.0743123: d = -1.45, c = 0 folds back above zero"},
    {0.0f, -0.45f, -1.0f, 0xBF8B3332, "-1.08750: soft limit far below -1, d = -2.175"},
    {0.0f, -0.4f, -0.5f, 0xBF000001, "-0.50000006: s = 0.099999994 is not above 0.1: soft limit"},
    {0.0f, -0.39999998f, -0.5f, 0xBF000000, "-0.5: s = 0.100000024 is above 0.1: hard hold"},
    {0.0f, -0.49f, 0.2f, 0x3E3126EB, "0.173000: s = 0.00999999, squeezed 0.346"},
    {kNaN, -0.5f, 0.25f, 0x3EE00000, "0.4375: NaN Curve counts as c = 0"},
    {-0.5f, kNaN, 0.25f, 0x3EE00000, "0.4375: NaN Squeeze counts as s = 0"},
    {0.0f, 0.0f, kNaN, 0xBF000000, "-0.5: NaN input at s = 0.5 held at -1"},
    {0.0f, -0.5f, kNaN, kAnyNaN, "NaN: NaN input at zero squeeze passes through"},
    // Where Squeeze + 0.5 is not exact, s is its float: 0.251 rounded.
    {0.0f, -0.249f, 0.2f, 0xBEF49516, "-0.477700: s rounded to float before k and the squeeze"},
};
