// Pins in messages: by the module's names, the index only where a name does
// not tell one pin from another.
#include "host/hosting/pin_names.h"

#include <gtest/gtest.h>

namespace {
struct NameCase {
  const char* name;
  std::vector<std::string> names;
  std::vector<std::string> shown;  // for each entry
};

const NameCase kCases[] = {
    {"distinct names alone", {"Input", "Curve", "Output"}, {"Input", "Curve", "Output"}},
    {"two alike both with their index", {"Output", "Input", "Output"}, {"Output [0]", "Input", "Output [2]"}},
    {"copies of a duplicated pin", {"In", "In", "In"}, {"In [0]", "In [1]", "In [2]"}},
    {"a name differing only in case stays alone", {"Out", "out"}, {"Out", "out"}},
    {"a pin without a name by its number", {"Input", "", ""}, {"Input", "pin 1", "pin 2"}},
};

TEST(PinNames, EachCaseNamesEveryEntry) {
  for (const NameCase& c : kCases)
    for (size_t at = 0; at < c.names.size(); ++at) EXPECT_EQ(pinName(c.names, at), c.shown[at]) << c.name;
}
}  // namespace
