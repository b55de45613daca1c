#include "host/jobs/level_ranges.h"

#include <fmt/format.h>

#include "host/text/format.h"
#include "host/text/volts.h"

namespace {
struct DocumentedRange {
  const char* identifier;
  const char* pin;
  double lo, hi;  // volts
};

// As docs/modules.md and each module's guide.txt give them.
constexpr DocumentedRange kDocumented[] = {
    {"NQ_Warpel", "Curve", -5, 5},
    {"NQ_Warpel", "Squeeze", -5, 5},
};

std::string volt(double v) { return formatFloat(static_cast<float>(v)) + " V"; }
}  // namespace

std::string levelBeyondRange(const std::string& identifier, const std::string& pin, float sample) {
  const std::string level = printable(pin) + " " + volts::describe(sample);
  if (volts::beyondFullScale(sample))
    return level + " is beyond the host's full scale of -10 V to 10 V (the sample -1 to 1)";
  const double v = volts::ofSample(sample);
  for (const DocumentedRange& r : kDocumented)
    if (identifier == r.identifier && pin == r.pin && !(v >= r.lo && v <= r.hi))
      return fmt::format("{} is beyond {} to {}, the range {}'s documentation gives for {}", level, volt(r.lo),
                         volt(r.hi), printable(identifier), printable(pin));
  return "";
}
