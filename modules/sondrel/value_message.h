#pragma once
// The value message between the two parts of a KV_Sondrel instance: 'd' and
// the scaled value as "%f" prints it in the "C" locale. Both ends convert
// without the C runtime's locale, so every build and every host locale gives
// the same bytes and reads them back the same way.
#include <cstdint>

inline constexpr int32_t kValueMessageSize = 20;  // terminator included

// Magnitudes from here on do not fit the message; they are sent as the
// largest value that fits, with their sign.
inline constexpr double kValueMessageLimit = 1e10;

// Writes the message for a scaled value and answers its length with the
// terminator, or 0 for a value that is not a number: nothing is sent for it.
int32_t formatValueMessage(double scaled, char (&message)[kValueMessageSize]) noexcept;

// What atof gives in the "C" locale, for decimal numbers only: leading white
// space, then the longest prefix that forms a decimal number (sign, digits,
// point, exponent), else 0.0. "inf", "nan" and hexadecimal texts read as 0.0.
double readValueText(const char* text) noexcept;
