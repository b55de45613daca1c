// The one scale between what a person reads or types and the sample a host feeds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/text/volts.h"

namespace {

struct SettingCase {
  const char* text;
  std::optional<float> sample;
};

TEST(Volts, SettingsAreSamplesOrVoltsWithASuffix) {
  const SettingCase cases[] = {
      {"0.5", 0.5f},   {"+1", 1.0f},      {"-0.25", -0.25f}, {"5V", 0.5f},     {"5v", 0.5f},
      {"5 V", 0.5f},   {"-2.5V", -0.25f}, {"1e1V", 1.0f},    {"0V", 0.0f},     {"V", std::nullopt},
      {" V", std::nullopt}, {"5  V", std::nullopt}, {"5VV", std::nullopt}, {"5 v ", std::nullopt},
      {"abc", std::nullopt}, {"nan", std::nullopt}, {"infV", std::nullopt}, {"", std::nullopt},
      // Finite as a double, no float: it would be fed as an infinity.
      {"1e39", std::nullopt}, {"1e40V", std::nullopt}, {"5,5V", std::nullopt},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(volts::sampleOfSetting(c.text), c.sample);
  }
}

TEST(Volts, DefaultTextsAreVolts) {
  EXPECT_EQ(volts::ofText("5"), 5.0);
  EXPECT_EQ(volts::ofText("-2.5"), -2.5);
  EXPECT_EQ(volts::ofText("5V"), std::nullopt);  // a default text is a number only
  EXPECT_EQ(volts::ofText(""), std::nullopt);
  EXPECT_EQ(volts::toSample(*volts::ofText("5")), 0.5f);
}

TEST(Volts, ShownAsVoltsAndTheSample) {
  EXPECT_EQ(volts::describe(0.5f), "5 V (sample 0.5)");
  EXPECT_EQ(volts::describe(-0.25f), "-2.5 V (sample -0.25)");
  // At the sample's own precision: 0.2f is not exactly 0.2.
  EXPECT_EQ(volts::describe(0.2f), "2 V (sample 0.2)");
  EXPECT_EQ(volts::describe(0.0f), "0 V (sample 0)");
}

}  // namespace
