/*
 * Turns numbers and bytes into text by way of std::to_chars and a hex digit table, so no locale
 * can change a decimal point. The three string functions work byte by byte and differ in which
 * bytes they escape and how.
 */
#include "host/format.h"

#include <charconv>
#include <cmath>

namespace {
template <class T>
std::string shortest(T value) {
  // NaN is spelled out here because its text from to_chars may differ between standard libraries.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}
const char kHex[] = "0123456789ABCDEF";
}  // namespace

std::string formatFloat(float value) { return shortest(value); }
std::string formatDouble(double value) { return shortest(value); }

std::string formatInt(int64_t value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

std::string formatHex(uint32_t value, int digits) {
  std::string text = "0x";
  // Goes from the highest digit down: 0xABCD with 4 digits shifts by 12, 8, 4 and 0. With 2 digits
  // only "0xCD" is left. More than 8 digits would shift past the 32 bits.
  for (int i = digits - 1; i >= 0; --i) text += kHex[(value >> (4 * i)) & 0xF];
  return text;
}

std::string formatSeconds(double seconds) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
  return std::string(text, ec == std::errc() ? end : text);
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up do not turn negative and index outside kHex.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string xmlEscape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7F) {
          out += "&#";
          out += formatInt(c);
          out += ';';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// A backslash is doubled so that a literal \x41 in the text cannot be confused with an escaped
// byte.
std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}
