#include "modules/sondrel/value_message.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

constexpr char kLargestPositive[] = "9999999999.999999";
constexpr char kLargestNegative[] = "-9999999999.999999";
static_assert(1 + sizeof kLargestNegative <= kValueMessageSize);

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// White space as the "C" locale's isspace has it, whatever locale is set.
bool isSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skipDigits(const char* p) noexcept {
  while (isDigit(*p)) ++p;
  return p;
}

// Decimal exponent of the leading non-zero digit of a number that the
// conversion found out of range, to tell overflow from underflow.
int64_t leadingExponent(const char* first, const char* point, const char* mantissaEnd, int64_t exponent) noexcept {
  const char* p = first;
  while (p != mantissaEnd && (*p == '0' || *p == '.')) ++p;
  if (p == mantissaEnd) return 0;
  // Digits between p and the point, less one; after the point, minus their place.
  const int64_t place = p < point ? (point - p) - 1 : -(p - point);
  return place + exponent;
}

}  // namespace

int32_t formatValueMessage(double scaled, char (&message)[kValueMessageSize]) noexcept {
  if (std::isnan(scaled)) return 0;
  message[0] = 'd';
  char* const digits = message + 1;
  char* const end = message + kValueMessageSize - 1;  // room for the terminator
  char* last = nullptr;
  if (std::fabs(scaled) < kValueMessageLimit) {
    // Same digits as "%f" in the "C" locale, rounded to nearest.
    const std::to_chars_result r = std::to_chars(digits, end, scaled, std::chars_format::fixed, 6);
    if (r.ec == std::errc{}) last = r.ptr;
  }
  if (last == nullptr) {
    // Infinite or too large. Below the limit the digits always fit: no double
    // there lies close enough to the limit to round up to it.
    const char* text = std::signbit(scaled) ? kLargestNegative : kLargestPositive;
    const size_t n = std::strlen(text);
    std::memcpy(digits, text, n);
    last = digits + n;
  }
  *last = '\0';
  return static_cast<int32_t>(last - message) + 1;
}

double readValueText(const char* text) noexcept {
  const char* p = text;
  while (isSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // The longest decimal prefix: digits, then a point and digits, with at
  // least one digit in all; then an exponent if it has a digit.
  const char* const first = p;
  const char* last = skipDigits(first);
  const char* point = last;
  bool hasDigits = last != first;
  if (*last == '.') {
    const char* fraction = skipDigits(last + 1);
    hasDigits = hasDigits || fraction != last + 1;
    if (hasDigits) last = fraction;
  }
  if (!hasDigits) return 0.0;
  const char* const mantissaEnd = last;
  int64_t exponent = 0;
  if (*last == 'e' || *last == 'E') {
    const char* q = last + 1;
    bool negativeExponent = false;
    if (*q == '+' || *q == '-') {
      negativeExponent = *q == '-';
      ++q;
    }
    if (isDigit(*q)) {
      for (; isDigit(*q); ++q) {
        if (exponent < 1000000) exponent = exponent * 10 + (*q - '0');
      }
      if (negativeExponent) exponent = -exponent;
      last = q;
    }
  }

  // Only the validated unsigned prefix reaches the conversion, so none of
  // its extensions (inf, nan) can apply.
  double magnitude = 0.0;
  const std::from_chars_result r = std::from_chars(first, last, magnitude, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    const bool overflow = leadingExponent(first, point, mantissaEnd, exponent) > 0;
    magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc{}) {
    magnitude = 0.0;
  }
  return negative ? -magnitude : magnitude;
}
