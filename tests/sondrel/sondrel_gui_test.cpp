// KV_Sondrel's GUI part: reading value messages and publishing them on pin 1.
#include <limits>

#include "tests/sondrel/sondrel_fixture.h"

namespace {

using SondrelGuiTest = SondrelTest;

// Feeds texts to the GUI part and checks what it publishes through the host. A text counts only if
// its first byte is "d"; the rest is read as a decimal number and set on pin 1. The last test
// joins both parts by passing the audio part's messages on from the host's call hook.
TEST_F(SondrelGuiTest, ReadsTheNumberAsTheCLocaleDoesForDecimalsOnly) {
  struct Row {
    const char* text;
    bool publishes;
    float value;
  };
  // The longest decimal prefix counts, and none at all reads as zero: "d1e+" gives 1 because its
  // exponent has no digits, "d0x10" stops at the x. Results out of range become infinity or a
  // signed zero. In the tie row the text lies a hair above 1 + 2^-24; the double drops that
  // excess, so the float rounds to 1, where a direct conversion would round up.
  const Row rows[] = {
      {"d5.000000", true, 5.0f},
      {"d-2.500000", true, -2.5f},
      {"d1.234568", true, 1.234568f},
      {"d1234567.031250", true, 1234567.03125f},
      {"d", true, 0.0f},
      {"d   1.5", true, 1.5f},
      {"d\t\n\v\f\r1.5", true, 1.5f},
      {"d\xA0" "1.5", true, 0.0f},  // white space in some locales, not in "C"
      {"dx1", true, 0.0f},
      {"d2.5abc", true, 2.5f},
      {"d1e3", true, 1000.0f},
      {"d1E+2", true, 100.0f},
      {"d-.5e1", true, -5.0f},
      {"d+2.5", true, 2.5f},
      {"d5.", true, 5.0f},
      {"d.25", true, 0.25f},
      {"d00012.5", true, 12.5f},
      {"d-0", true, -0.0f},
      {"d.", true, 0.0f},
      {"d-", true, 0.0f},
      {"d+-1", true, 0.0f},
      {"d1e", true, 1.0f},
      {"d1e+", true, 1.0f},
      {"d1.5e-1x", true, 0.15f},
      {"d2,5", true, 2.0f},  // the comma is no decimal separator
      {"dinf", true, 0.0f},
      {"d-infinity", true, 0.0f},
      {"dnan", true, 0.0f},
      {"dNAN(1)", true, 0.0f},
      {"d0x10", true, 0.0f},
      {"d0X1p3", true, 0.0f},
      {"d9999999999.999999", true, 1e10f},
      // Rounded to double first, then to float: the tie goes to even.
      {"d1.00000005960464478", true, 1.0f},
      {"d1e39", true, kInf},
      {"d1e999", true, kInf},
      {"d-1e999", true, -kInf},
      {"d1e-999", true, 0.0f},
      {"d-1e-999", true, -0.0f},
      {"d0.0000000000000000000000000000000000000000000000000000001e99999", true, kInf},
      {"d123456789012345678901234567890e-99999", true, 0.0f},
      {"", false, 0.0f},
      {"D5.0", false, 0.0f},
      {"x5.0", false, 0.0f},
      {" d5.0", false, 0.0f},
      {"5.0", false, 0.0f},
  };
  GuiPlugRecord* g = makeGui();
  for (const Row& row : rows) {
    // The return value is 0 whether or not the text was accepted, so only the host call tells the
    // two apart.
    EXPECT_EQ(sendText(g, row.text), 0) << row.text;
    const HostCalls expected =
        row.publishes ? HostCalls{guiHostCall(g, GuiHostOp::SetPinValue, 1, row.value)} : HostCalls{};
    EXPECT_EQ(host.take(), expected) << "text \"" << row.text << "\"";
  }
}

TEST_F(SondrelGuiTest, NullTextIsIgnored) {
  GuiPlugRecord* g = makeGui();
  EXPECT_EQ(sendText(g, nullptr), 0);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(SondrelGuiTest, PublishingLeavesTheLibrarysPinHandleOnPinOneOfThisPart) {
  GuiPlugRecord* a = makeGui();
  GuiPlugRecord* b = makeGui();
  // The handle is shared between parts: b's publishing overwrites the index 7 and the owner set
  // here through a. A reference from pin() therefore describes only the latest use.
  GuiPinRef& handle = gui(a).pin(7);
  sendText(b, "d1.0");
  EXPECT_EQ(handle.index, 1);
  EXPECT_EQ(handle.owner, &gui(b));
  EXPECT_EQ(host.take(), HostCalls{guiHostCall(b, GuiHostOp::SetPinValue, 1, 1.0f)});
}

TEST_F(SondrelGuiTest, OnlyReceiveTextIsOverridden) {
  GuiPlugRecord* g = makeGui();
  char window[16] = {};
  for (uint32_t code = 0; code <= 13; ++code) {
    // Close would end the part that TearDown closes later, and the text opcode is the one that
    // does answer.
    if (code == static_cast<uint32_t>(GuiOp::Close) || code == static_cast<uint32_t>(GuiOp::TextFromAudio)) continue;
    EXPECT_EQ(guiDispatch(g, code, 1, 2, window, 3.0f), 0) << "code " << code;
  }
  EXPECT_TRUE(host.calls.empty()) << "the part draws nothing and answers nothing but texts";
}

// The whole way from a voltage to the value: the host hands the audio part's
// message to the instance's GUI part, which publishes it on pin 1.
TEST_F(SondrelGuiTest, AudioPartsMessagePublishesTheSampleScaledOnPinOne) {
  struct Row {
    float sample;
    float published;
  };
  // Values pass through six decimals: 0.123456789f arrives as 1.234568, and infinity as
  // 9999999999.999999, whose nearest float is 1e10.
  const Row rows[] = {
      {0.5f, 5.0f},
      {-0.25f, -2.5f},
      {0.123456789f, 1.234568f},
      {123456.7f, 1234567.03125f},
      {-0.00000004f, -0.0f},
      {std::numeric_limits<float>::infinity(), 1e10f},
  };
  AudioPlugRecord* r = openAudio();
  GuiPlugRecord* g = makeGui();
  // The host's text channel: the text is taken during the call.
  host.onCall = [&](const HostCall& call) {
    // The GUI part's own call reaches this hook as well, nested inside the first; the test on
    // record and opcode lets it pass without another text.
    if (call.record == r && call.opcode == static_cast<int32_t>(HostOp::SendTextToGui)) {
      const std::string text = call.text;
      sendText(g, text.c_str());
    }
  };
  for (const Row& row : rows) {
    samples[0] = row.sample;
    setStatus(r, PinStatus::Streaming);
    const HostCalls calls = host.take();
    // Two clocks, the text and the published value; the indexing below relies on this count.
    ASSERT_EQ(calls.size(), 4u) << row.sample;
    EXPECT_EQ(calls[2].opcode, static_cast<int32_t>(HostOp::SendTextToGui));
    EXPECT_EQ(calls[3], guiHostCall(g, GuiHostOp::SetPinValue, 1, row.published)) << "sample " << row.sample;
  }
}

}  // namespace
