#pragma once
// Whether a level typed for an input lies within the host's full scale. A
// library tells a host no range of its own, and modhost knows no module by
// name, so the full scale is the one range held to.
#include <string>

// Why the sample is beyond the full scale for the module's input `pin`, or
// an empty text.
std::string levelBeyondRange(const std::string& pin, float sample);
