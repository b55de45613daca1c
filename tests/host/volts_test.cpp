// The one scale between what a person reads or types and the sample a host feeds.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "host/text/volts.h"

namespace {

struct SettingCase {
  const char* text;
  std::optional<float> sample;
};

TEST(Volts, SettingsAreVoltsUnlessMarkedAsSamples) {
  const SettingCase cases[] = {
      // A bare number is volts, as every document writes a level.
      {"5", 0.5f},      {"+10", 1.0f},     {"-2.5", -0.25f},  {"0", 0.0f},      {"1e1", 1.0f},
      {"5V", 0.5f},     {"5v", 0.5f},      {"5 V", 0.5f},     {"-2.5V", -0.25f},
      // The sample itself needs its unit.
      {"0.5s", 0.5f},   {"-0.25 s", -0.25f}, {"+1s", 1.0f},   {"0s", 0.0f},
      {"V", std::nullopt}, {"s", std::nullopt}, {" V", std::nullopt}, {"5  V", std::nullopt},
      {"5VV", std::nullopt}, {"5Vs", std::nullopt}, {"5sV", std::nullopt}, {"5S", std::nullopt},
      {"5 v ", std::nullopt}, {"abc", std::nullopt}, {"nan", std::nullopt}, {"infV", std::nullopt},
      {"nans", std::nullopt}, {"", std::nullopt}, {"5,5", std::nullopt},
      // Finite as a double, no float: it would be fed as an infinity.
      {"1e39s", std::nullopt}, {"1e40", std::nullopt}, {"1e40V", std::nullopt},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(volts::sampleOfSetting(c.text), c.sample);
  }
}

TEST(Volts, FullScaleIsTenVoltsEitherWay) {
  EXPECT_FALSE(volts::beyondFullScale(1.0f));
  EXPECT_FALSE(volts::beyondFullScale(-1.0f));
  EXPECT_TRUE(volts::beyondFullScale(std::nextafter(1.0f, 2.0f)));
  EXPECT_TRUE(volts::beyondFullScale(-10.0f));
  EXPECT_TRUE(volts::beyondFullScale(std::nanf("")));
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
