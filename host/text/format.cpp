/*
 * Turns numbers and byte strings into text with std::to_chars and hand-written escapes, so no
 * locale takes part. Apart from formatHex, the number conversions fill a stack buffer and copy out
 * the used part. jsonString, xmlEscape and terminalSafe walk their text by index and, at a byte
 * from 0x80 up, ask utf8Sequence whether a whole character starts there: if so the index moves
 * past it, else the byte is dealt with alone.
 */
#include "host/text/format.h"

#include <charconv>
#include <cmath>

namespace {
// T matters: 0.1f gives "0.1" as a float, but widened to double it would give
// "0.10000000149011612".
template <class T>
std::string shortest(T value) {
  // NaN compares false with everything, so its sign has to come from signbit.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}
const char kHex[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 sequence at the start of `text` that
// encodes a character above 0x7F, with the character; 0 if there is none
// (a stray, overlong, surrogate or truncated sequence).
size_t utf8Sequence(std::string_view text, char32_t& character) {
  // Needs a non-empty `text`; the callers pass a substr that starts before the end.
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  char32_t least = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upward only values past 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, character = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, character = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 << 6 | 0x29 gives 0xE9.
    character = character << 6 | (c & 0x3F);
  }
  // `least` catches overlong forms the lead byte lets through: E0 9F BF decodes to 0x7FF, below
  // 0x800.
  if (character < least || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return 0;
  return length;
}
}  // namespace

std::string formatFloat(float value) { return shortest(value); }
std::string formatDouble(double value) { return shortest(value); }

std::string formatInt(int64_t value) {
  // The longest value takes 20 characters with its sign, so the conversion always fits and `ec`
  // needs no check.
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

std::string formatUint(uint64_t value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

std::string formatHex(uint32_t value, int digits) {
  std::string text = "0x";
  // Digits above the requested count are dropped: 0x12345 with 4 digits gives "0x2345". `digits`
  // must not exceed 8, or the shift reaches the width of the type.
  for (int i = digits - 1; i >= 0; --i) text += kHex[(value >> (4 * i)) & 0xF];
  return text;
}

std::string formatSeconds(double seconds) {
  // The point and six decimals take 7 characters; a value needing more than 57 before the point
  // gives an empty text.
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
  return std::string(text, ec == std::errc() ? end : text);
}

std::string formatFixed(double value, int decimals) {
  char text[400];  // the widest double with the most decimals a tick needs
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, ec == std::errc() ? end : text);
  // -0.004 at two decimals arrives as "-0.00" and loses its sign; "-0.01" and "-inf" hold another
  // character and keep it.
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    char32_t character;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c >= 0x80) {
          if (const size_t length = utf8Sequence(text.substr(at), character)) {
            out += text.substr(at, length);
            // One less than the length, because the loop's own ++at adds the last step.
            at += length - 1;
            break;
          }
        }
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
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    char32_t character;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // As references, so that attribute values keep them.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (c < 0x20) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else if (c < 0x80) {
          out += static_cast<char>(c);
        } else if (const size_t length = utf8Sequence(text.substr(at), character)) {
          if (character == 0xFFFE || character == 0xFFFF) {
            out += "\\u";
            // substr(2) drops the "0x" that formatHex puts in front.
            out += formatHex(character, 4).substr(2);
          } else {
            out += text.substr(at, length);
          }
          at += length - 1;
        } else {
          // A stray byte as a decimal reference: 0xE9 gives &#233;.
          out += "&#";
          out += formatInt(c);
          out += ';';
        }
    }
  }
  return out;
}

std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else if (c == '\\') {
      // Doubled, so that a backslash in the input cannot be read as the start of a \xNN escape.
      out += "\\\\";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    char32_t character;
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (const size_t length = c >= 0x80 ? utf8Sequence(text.substr(at), character) : 0) {
      if (character < 0xA0)
        out += "\\u" + formatHex(character, 4).substr(2);
      else
        out += text.substr(at, length);
      at += length - 1;
    } else if (c < 0xA0) {
      // What gets here is a C0 control, DEL or a stray byte from 0x80 to 0x9F.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      // Not part of a character, and no control either: a terminal shows it as one unknown.
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string plural(int64_t count, const std::string& noun) {
  // The plural is the noun plus "s", so an irregular noun does not fit.
  return formatInt(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string listed(const std::vector<std::string>& items) {
  std::string text;
  // The test for the first item comes first, since a lone item is also the last and must get no "
  // and ". No items give an empty text.
  for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}
