// What a child says, typed: each kind of message reads back as it was
// sent, one whose fields do not fit its kind reads as nothing (and ends a
// child that sends it), and a validate child's description reads back whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/isolation/child_process.h"
#include "host/isolation/protocol_messages.h"
#include "host/isolation/runner.h"

namespace {

template <class M>
M roundTrip(const M& message) {
  const std::optional<ChildMessage> back = decodeMessage(M::kTag, encode(message));
  EXPECT_TRUE(back && std::holds_alternative<M>(*back)) << tagName(M::kTag);
  return back && std::holds_alternative<M>(*back) ? std::get<M>(*back) : M{};
}

TEST(Messages, ReadBackAsSent) {
  const ResultMessage result = roundTrip(
      ResultMessage{"exports.present", Status::Crash, -3, "a\ttab and a\nline end", "", 2, "closed descriptor 5"});
  EXPECT_EQ(result.check, "exports.present");
  EXPECT_EQ(result.status, Status::Crash);
  EXPECT_EQ(result.microseconds, -3);
  EXPECT_EQ(result.message, "a\ttab and a\nline end");
  EXPECT_EQ(result.processesLeft, 2);
  EXPECT_EQ(result.touched, "closed descriptor 5");
  // A call into the library has no answer until it returns; one to the host has it at once.
  EXPECT_FALSE(roundTrip(CallMessage{4, "-> process(0, 256)", "", std::nullopt}).answer);
  EXPECT_EQ(roundTrip(CallMessage{5, "<- HostOp::GetSampleClock", "", 4294967295}).answer, 4294967295);
  EXPECT_EQ(roundTrip(CrashMessage{"segmentation fault", "FX.so", "0x00001A2B", "process", "inputs.nan"}).offset,
            "0x00001A2B");
  EXPECT_EQ(roundTrip(ExitMessage{3, ""}).code, 3);
}

TEST(Messages, ThatDoNotFitTheirKindReadAsNothing) {
  struct Case {
    Tag tag;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {Tag::Result, {"exports.present", "pass", "12", "", "", "0"}},            // one field short
      {Tag::Result, {"exports.present", "pass", "12", "", "", "0", "", ""}},   // one too many
      {Tag::Result, {"exports.present", "great", "12", "", "", "0", ""}},      // no status
      {Tag::Result, {"exports.present", "pass", "12us", "", "", "0", ""}},     // no number
      {Tag::Result, {"exports.present", "pass", "", "", "", "0", ""}},         // an empty number
      {Tag::Call, {"0", "-> open", "", "yes"}},
      {Tag::Answer, {"99999999999999999999", "0"}},  // beyond any index
      {Tag::Begin, {}},
      {Tag::Crash, {"segmentation fault"}},
      {Tag::Exit, {"0x1", ""}},
  };
  for (const Case& c : cases) EXPECT_FALSE(decodeMessage(c.tag, c.fields)) << tagName(c.tag) << " " << c.fields.size();
}

TEST(ChecksChild, DescriptionReadsBackWhole) {
  const ChecksChild sent{"C:\\Program Files\\FX\t\"odd\"\n.sep", 18446744073709551615ull, 0.001, 2.5,
                         {"exports.present", "lifecycle.open-close"},
                         {{"getModuleProperties", "getModuleProperties hung in description.module-zero"},
                          {"dispatcher AudioOp::Open", "crashed, with a \\ and a ,"}}};
  const std::optional<ChecksChild> got = ChecksChild::decode(sent.encode());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->library, sent.library);
  EXPECT_EQ(got->seed, sent.seed);
  EXPECT_EQ(got->timeoutSeconds, sent.timeoutSeconds);
  EXPECT_EQ(got->maxSeconds, sent.maxSeconds);
  EXPECT_EQ(got->checks, sent.checks);
  EXPECT_EQ(got->broken, sent.broken);
  EXPECT_TRUE(ChecksChild::decode("lib\t1\t10\t0\tx.y\t"));
  // Too few fields, an entry without its cause, numbers that are none.
  for (const char* text : {"", "lib\t1\t10\t0\tx.y", "lib\t1\t10\t0\tx.y\tentry", "lib\t1e3\t10\t0\tx.y\t",
                           "lib\t1\tten\t0\tx.y\t", "lib\t-1\t10\t0\tx.y\t"})
    EXPECT_FALSE(ChecksChild::decode(text)) << text;
}

#if !defined(_WIN32)
TEST(ChildProcessTest, EndsAChildWhoseMessageDoesNotFit) {
  ChildProcess child;
  std::vector<Tag> heard;
  child.onMessage = [&](Tag tag, const std::vector<std::string>& fields) {
    if (!decodeMessage(tag, fields)) return child.refuse("a malformed result message");
    heard.push_back(tag);
  };
  ChildLaunch launch;
  launch.body = [] {
    sendMessage(BeginMessage{"exports.present", "--timeout"});
    sendMessage(Tag::Result, {"exports.present"});
    sendMessage(BeginMessage{"exports.named", "--timeout"});
  };
  ChildProcess::Clock::time_point deadline = ChildProcess::Clock::now() + std::chrono::seconds(30);
  const ChildEnding ending = child.run(launch, deadline);
  EXPECT_EQ(ending.how, ChildEnding::How::Refused);
  EXPECT_EQ(ending.text, "a malformed result message");
  EXPECT_EQ(heard, std::vector<Tag>{Tag::Begin});
}
#endif

}  // namespace
