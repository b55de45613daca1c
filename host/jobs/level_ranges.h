#pragma once
// Whether a level typed for an input lies where the module is documented to
// read it. A host knows no range from the library itself, so the ranges of
// the modules this project delivers are written here, as their guides give
// them; any other input is held to the host's full scale.
#include <string>

// Why the sample is beyond the range of the module's input `pin`, or an
// empty text. `identifier` is the module's, as getModuleProperties gives it.
std::string levelBeyondRange(const std::string& identifier, const std::string& pin, float sample);
