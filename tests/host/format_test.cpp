// Library text in the machine-readable reports: well-formed UTF-8 is kept,
// anything else must still give valid JSON and valid XML 1.0.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

#include "host/text/format.h"

namespace {

struct Case {
  const char* what;
  std::string text;
  std::string json;  // without the quotes
  std::string xml;
};

const Case kCases[] = {
    {"plain ASCII", "Gain 1/2", "Gain 1/2", "Gain 1/2"},
    {"two-byte UTF-8", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
    {"three- and four-byte UTF-8", "\xE2\x82\xAC \xF0\x9F\x8E\xB9", "\xE2\x82\xAC \xF0\x9F\x8E\xB9",
     "\xE2\x82\xAC \xF0\x9F\x8E\xB9"},
    {"the highest character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"an 8-bit byte alone", "G\xFC" "nter", "G\\u00FCnter", "G&#252;nter"},
    {"a stray continuation byte", "a\x80" "b", "a\\u0080b", "a&#128;b"},
    {"an overlong slash", "\xC0\xAF", "\\u00C0\\u00AF", "&#192;&#175;"},
    {"an overlong three-byte form", "\xE0\x80\xAF", "\\u00E0\\u0080\\u00AF", "&#224;&#128;&#175;"},
    {"a surrogate", "\xED\xA0\x80", "\\u00ED\\u00A0\\u0080", "&#237;&#160;&#128;"},
    {"above the highest character", "\xF4\x90\x80\x80", "\\u00F4\\u0090\\u0080\\u0080",
     "&#244;&#144;&#128;&#128;"},
    {"a sequence cut short at the end", "x\xE2\x82", "x\\u00E2\\u0082", "x&#226;&#130;"},
    {"a sequence cut short by ASCII", "\xE2\x82z", "\\u00E2\\u0082z", "&#226;&#130;z"},
    {"control bytes", std::string("a\x01\x1F\0b", 5), "a\\u0001\\u001F\\u0000b", "a\\x01\\x1F\\x00b"},
    {"whitespace", "1\t2\n3\r", "1\\t2\\n3\\r", "1&#9;2&#10;3&#13;"},
    {"characters XML cannot carry", "\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBE\xEF\xBF\xBF", "\\uFFFE\\uFFFF"},
    {"markup", "<a href=\"x\">&amp;</a> \\", "<a href=\\\"x\\\">&amp;</a> \\\\",
     "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt; \\"},
};

TEST(ReportText, JsonAndXmlEscaping) {
  for (const Case& c : kCases) {
    EXPECT_EQ(jsonString(c.text), "\"" + c.json + "\"") << c.what;
    EXPECT_EQ(xmlEscape(c.text), c.xml) << c.what;
  }
}

// What a library prints reaches a terminal: no byte of it may act there.
TEST(ReportText, TerminalSafeShowsEveryControl) {
  const struct {
    const char* what;
    std::string text, shown;
  } cases[] = {
      {"text and UTF-8 as they are", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \\ \xC2\xA0", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \\ \xC2\xA0"},
      {"C0 and DEL", std::string("\x1B[2J\t\r\0\x7F", 8), "\\x1B[2J\\x09\\x0D\\x00\\x7F"},
      {"a C1 byte alone: CSI, OSC", "a\x9B" "31mb\x9D" "0;t\x9C", "a\\x9B31mb\\x9D0;t\\x9C"},
      {"C1 characters in UTF-8", "\xC2\x9B" "31m\xC2\x9D\xC2\x80\xC2\x9F", "\\u009B31m\\u009D\\u0080\\u009F"},
      {"a byte of no character that is no control", "G\xFCnter", "G\xFCnter"},
      {"a lead byte cut short before a C1 byte", "\xE2\x9B", "\xE2\\x9B"},
  };
  for (const auto& c : cases) EXPECT_EQ(terminalSafe(c.text), c.shown) << c.what;
}

}  // namespace

namespace {
// Numbers in modhost's messages under a process locale with a decimal comma
// and a thousands separator: the same text as in the "C" locale.
TEST(ReportText, NumbersIgnoreTheProcessLocale) {
  const std::locale before;
  bool set = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252"}) {
    // The C++ runtime of the Windows build knows no locale but "C"; the C one does.
    try {
      std::locale::global(std::locale(name));
    } catch (const std::runtime_error&) {
    }
    set = std::setlocale(LC_ALL, name) != nullptr;
    if (set) break;
  }
  if (!set) GTEST_SKIP() << "no German locale could be set; scripts/setup generates de_DE.UTF-8";
  const std::string text = fmt::format("{} {} {} {} {}", 1234567, uint64_t{18446744073709551615u}, Hex{0xABCD, 4},
                                       formatFloat(2.5f), formatSeconds(1234.5));
  std::locale::global(before);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(text, "1234567 18446744073709551615 0xABCD 2.5 1234.500000");
}
}  // namespace

namespace {
TEST(ReportText, FixedDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.5, 1, "2.5"},    {-2.5, 2, "-2.50"}, {0.125, 2, "0.12"},  // ties to even, as the number is
      {-0.001, 2, "0.00"}, {-0.0, 3, "0.000"}, {-0.5, 0, "0"},      // no sign on a zero
      {0.05, 1, "0.1"},    {-0.06, 1, "-0.1"}, {1e20, 0, "100000000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}
}  // namespace

namespace {
// The comma goes between all but the last two, whatever the count.
TEST(ReportText, ListsInWords) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, ""}, {{"Input"}, "Input"}, {{"Input", "Trigger"}, "Input and Trigger"},
      {{"Input", "Curve", "Wake"}, "Input, Curve and Wake"},
  };
  for (const auto& [items, text] : cases) EXPECT_EQ(listed(items), text);
}
}  // namespace
