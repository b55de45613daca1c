#pragma once
// Text for numbers and strings that does not depend on the C runtime's
// locale: everything modhost prints goes through here.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string formatFloat(float value);    // shortest text that reads back to the same float
std::string formatDouble(double value);  // the same for doubles
std::string formatInt(int64_t value);
// "1 check", "2 checks": the count and the noun, plural unless the count is 1.
std::string plural(int64_t count, const std::string& noun);
// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items);
std::string formatUint(uint64_t value);
std::string formatHex(uint32_t value, int digits = 8);  // 0x0000ABCD
// The same inside {fmt}: fmt::format("MXCSR {}", Hex{word, 4}).
struct Hex {
  uint32_t value;
  int digits = 8;
};
template <>
struct fmt::formatter<Hex> : fmt::formatter<fmt::string_view> {
  template <class Context>
  auto format(Hex hex, Context& context) const {
    return fmt::format_to(context.out(), "{}", formatHex(hex.value, hex.digits));
  }
};
std::string formatSeconds(double seconds);              // "0.012345", never an exponent
// `decimals` digits after the point, never an exponent; a value that rounds
// to zero has no sign ("0.00", not "-0.00").
std::string formatFixed(double value, int decimals);
// Both pass well-formed UTF-8 through; a byte that is not part of it stands
// for the Latin-1 character of that value, the likeliest reading of a
// library's 8-bit text.
std::string jsonString(std::string_view text);  // quoted, escaped
// Characters XML 1.0 cannot carry, even as references, are written out as
// \xNN (control bytes) or \uFFFE, \uFFFF.
std::string xmlEscape(std::string_view text);
// Bytes as they are, with control characters and non-ASCII shown as \xNN.
std::string printable(std::string_view text);
// Text for a terminal: well-formed UTF-8 as it is, every control character
// shown, none acting: C0 and DEL as \xNN, a C1 byte (0x80 to 0x9F) outside
// a character as \xNN, a C1 character (U+0080 to U+009F) as \uNNNN.
std::string terminalSafe(std::string_view text);
