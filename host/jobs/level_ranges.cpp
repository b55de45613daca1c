/*
 * Words the level first, from the pin's printable name and the sample, and returns it only beyond
 * full scale.
 */
#include "host/jobs/level_ranges.h"

#include "host/text/format.h"
#include "host/text/volts.h"

std::string levelBeyondRange(const std::string& pin, float sample) {
  const std::string level = printable(pin) + " " + volts::describe(sample);
  if (volts::beyondFullScale(sample))
    return level + " is beyond the host's full scale of -10 V to 10 V (the sample -1 to 1)";
  return "";
}
