#pragma once
// Text for numbers and strings that does not depend on the C runtime's
// locale: everything modhost prints goes through here.
#include <cstdint>
#include <string>
#include <string_view>

std::string formatFloat(float value);    // shortest text that reads back to the same float
std::string formatDouble(double value);  // the same for doubles
std::string formatInt(int64_t value);
std::string formatHex(uint32_t value, int digits = 8);  // 0x0000ABCD
std::string formatSeconds(double seconds);              // "0.012345", never an exponent
std::string jsonString(std::string_view text);          // quoted, escaped
std::string xmlEscape(std::string_view text);
// Bytes as they are, with control characters and non-ASCII shown as \xNN.
std::string printable(std::string_view text);
