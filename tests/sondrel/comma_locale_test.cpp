// The value channel under a host process that has set a locale whose decimal
// separator is a comma: the bytes sent and the value read stay those of the
// "C" locale.
#include <clocale>
#include <cstdio>
#include <string>

#include "tests/sondrel/sondrel_fixture.h"

namespace {

// Runs the audio part's number formatting and the GUI part's parsing while the process locale
// prints 2.5 with a comma. SetUp tries locale names in turn, skips the test when none yields a
// comma, and confirms with snprintf that the C runtime follows the one it found. TearDown goes
// back to "C" before the base closes the parts, because setlocale changes state of the whole
// process that later tests would inherit.
class CommaLocaleTest : public SondrelTest {
 protected:
  void SetUp() override {
    // glibc names, then the Windows runtime's.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German"}) {
      if (std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
        locale_ = name;
        break;
      }
      // A name can be accepted and still lack the comma, so its effect is undone before the next
      // try.
      std::setlocale(LC_ALL, "C");
    }
    if (locale_.empty()) {
      GTEST_SKIP() << "no locale with a decimal comma could be set (de_DE.UTF-8 and German_Germany.1252 "
                      "tried); scripts/setup generates de_DE.UTF-8";
    }
    char printed[32];
    std::snprintf(printed, sizeof printed, "%f", 2.5);
    ASSERT_STREQ(printed, "2,500000") << "the C runtime does not print a comma under " << locale_;
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    SondrelTest::TearDown();
  }

  std::string locale_;
};

TEST_F(CommaLocaleTest, MessagesKeepThePoint) {
  AudioPlugRecord* r = openAudio();
  samples[0] = -0.25f;
  process(r, 0, 64);
  samples[5] = 123456.7f;
  host.sampleClock = 5;
  setStatus(r, PinStatus::Stopped);
  const HostCalls statusChange = concat(
      clockCalls(r), {textCall(r, "d1234567.031250"), hostCall(r, HostOp::ProcessFunctionChanged)});
  EXPECT_EQ(host.take(), concat({textCall(r, "d-2.500000")}, statusChange))
      << "under " << locale_;
}

TEST_F(CommaLocaleTest, TextsAreReadWithThePoint) {
  struct Row {
    const char* text;
    float value;
  };
  // Reading "d2,5" stops at the comma and gives 2, where a locale-aware read would give 2.5.
  const Row rows[] = {
      {"d5.000000", 5.0f}, {"d-2.500000", -2.5f}, {"d1234567.031250", 1234567.03125f},
      {"d2,5", 2.0f},      {"d1.5e1", 15.0f},     {"d\xA0" "1.5", 0.0f},
  };
  GuiPlugRecord* g = makeGui();
  for (const Row& row : rows) {
    sendText(g, row.text);
    EXPECT_EQ(host.take(), HostCalls{guiHostCall(g, GuiHostOp::SetPinValue, 1, row.value)})
        << row.text << " under " << locale_;
  }
}

}  // namespace
