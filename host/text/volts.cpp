#include "host/text/volts.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "host/text/format.h"

namespace volts {
namespace {
std::optional<double> finiteNumber(std::string_view text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (first == last || ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A finite double may still be no finite float (1e39).
std::optional<float> single(double value) {
  const float f = static_cast<float>(value);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

// Takes a trailing unit letter, and one space before it: "5V", "5 V".
bool takeUnit(std::string_view& text, std::string_view letters) {
  if (text.empty() || letters.find(text.back()) == std::string_view::npos) return false;
  text.remove_suffix(1);
  if (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return true;
}
}  // namespace

std::optional<double> ofText(std::string_view text) { return finiteNumber(text); }

std::optional<float> sampleOfSetting(std::string_view text) {
  if (takeUnit(text, kSampleUnit)) {
    const std::optional<double> sample = finiteNumber(text);
    return sample ? single(*sample) : std::nullopt;
  }
  takeUnit(text, "Vv");
  const std::optional<double> v = finiteNumber(text);
  return v ? single(*v / kPerSample) : std::nullopt;
}

bool beyondFullScale(float sample) { return !(sample >= -1.0f && sample <= 1.0f); }

// Both figures at single precision, the sample's own: "2 V", not "2.0000000298 V".
std::string describe(float sample) {
  return formatFloat(static_cast<float>(ofSample(sample))) + " V (sample " + formatFloat(sample) + ")";
}

}  // namespace volts
