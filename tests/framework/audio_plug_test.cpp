// The audio part's record and its dispatcher, driven as the host drives them.
#include <bit>

#include "framework/module_pin.h"
#include "tests/framework/part_fixture.h"

namespace {

using AudioPlugTest = PartTest;

// Comparing the whole image also pins down field order and size: 14 words, 56 bytes. The addresses
// among them differ from run to run, so they are taken from the live record and the entry
// functions.
TEST_F(AudioPlugTest, NewRecordByteImage) {
  AudioPlugRecord* r = make(host.hostCallback(), 0xC00C1E5);
  std::vector<uint8_t> expected;
  appendWord(expected, kTestModuleMagic);
  appendWord(expected, 1);
  appendWord(expected, 0xC00C1E5);
  appendWord(expected, wordOf(r->object));
  appendWord(expected, 0);
  appendWord(expected, wordOf(&AudioModule::dispatchEntry));
  appendWord(expected, wordOf(&AudioModule::processNothing));
  appendWord(expected, wordOf(&AudioModule::eventEntry));
  for (int i = 0; i < 4; ++i) appendWord(expected, 0);
  appendWord(expected, 0x472C4400);  // 44100.0f
  appendWord(expected, 1024);
  EXPECT_EQ(bytes(r, sizeof *r), expected);
  // The way back from record to module and to the record again must end at the same address.
  EXPECT_EQ(AudioModule::from(r)->record(), r);
  EXPECT_TRUE(host.calls.empty()) << "construction makes no host call";
}

// Each call fills the arguments it should ignore with other values: 7 and 9 beside the rate, 7 and
// 1.0f beside the block size. Reading the wrong argument would therefore store a visibly wrong
// number.
TEST_F(AudioPlugTest, SampleRateAndBlockSizeComeFromTheirOwnArguments) {
  AudioPlugRecord* r = make();
  EXPECT_EQ(dispatch(r, AudioOp::SetSampleRate, 7, 9, nullptr, 48000.0f), 0);
  // Comparing bit patterns demands the exact float, with no tolerance.
  EXPECT_EQ(std::bit_cast<uint32_t>(r->sampleRate), std::bit_cast<uint32_t>(48000.0f));
  EXPECT_EQ(dispatch(r, AudioOp::SetBlockSize, 7, 256, nullptr, 1.0f), 0);
  EXPECT_EQ(r->blockSize, 256);
  EXPECT_EQ(part(r).getBlockSize(), 256);
  EXPECT_EQ(std::bit_cast<uint32_t>(part(r).getSampleRate()), std::bit_cast<uint32_t>(48000.0f));
}

TEST_F(AudioPlugTest, CodesOutsideTheTableAnswerZeroAndChangeNothing) {
  AudioPlugRecord* r = make();
  // The last two codes are negative when read as signed 32-bit numbers, so a bounds check on the
  // upper end alone would not stop them.
  std::vector<uint32_t> codes = {4, 5, 7, 9, 10, 11, 14, 15, 100, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  // Code 13 belongs in this list only under a revision that does not answer it; the test of
  // ProcessFunctionInfo covers the others.
  if (!answersProcessFunctionInfo(kFrameworkRevision)) codes.push_back(13);
  const auto before = bytes(r, sizeof *r);
  for (uint32_t code : codes) {
    // The record itself is passed as the pointer argument, so a stray write through it would show
    // in the byte comparison below.
    EXPECT_EQ(dispatch(r, code, 1, 2, r, 3.0f), 0) << "code " << code;
  }
  EXPECT_EQ(bytes(r, sizeof *r), before);
  EXPECT_TRUE(TestModule::journal.empty());
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(AudioPlugTest, NotifyCallsTheIndexOperationOnlyForAPositiveIndexInTheCurrentFramework) {
  struct Row {
    const char* name;
    int32_t index;
    std::vector<std::string> journal;
  };
  const std::vector<Row> rows = {
      {"zero", 0, {"notify"}},
      {"negative", -3, {"notify"}},
      {"positive", 5,
       notifiesIndex(kFrameworkRevision) ? std::vector<std::string>{"notify", "notifyIndex 5"}
                                         : std::vector<std::string>{"notify"}},
  };
  AudioPlugRecord* r = make();
  for (const Row& row : rows) {
    // The journal is static and outlives each row, so it is emptied before every dispatch.
    TestModule::journal.clear();
    EXPECT_EQ(dispatch(r, AudioOp::Notify, row.index), 0) << row.name;
    EXPECT_EQ(TestModule::journal, row.journal) << row.name;
  }
}

TEST_F(AudioPlugTest, DeliverPassesValueIndexPointerInThatOrder) {
  AudioPlugRecord* r = make();
  EXPECT_EQ(dispatch(r, AudioOp::Deliver, 3, 4, reinterpret_cast<void*>(5)), 0);
  // The call carries index 3, value 4 and pointer 5, while the module receives the value first,
  // hence 4 3 5. Three different numbers make any swap visible.
  EXPECT_EQ(TestModule::journal, std::vector<std::string>{"deliver 4 3 5"});
}

TEST_F(AudioPlugTest, ProcessFunctionInfoNamesTheAskingPart) {
  if (!answersProcessFunctionInfo(kFrameworkRevision)) GTEST_SKIP() << "this revision does not answer AudioOp 13";
  AudioPlugRecord* a = make();
  AudioPlugRecord* b = make();
  const int32_t answerA = dispatch(a, 13);
  // The answer is an address carried in a 32-bit integer, which loses nothing only where pointers
  // are 4 bytes wide.
  const auto* info = reinterpret_cast<const ProcessFunctionInfo*>(static_cast<intptr_t>(answerA));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->tag, 1);
  EXPECT_EQ(info->size, 16);
  EXPECT_EQ(info->function, &part(a).currentProcessFunction());
  EXPECT_EQ(info->reserved, 0u);
  // The routine named in the answer must be the one the record offers the host in its process
  // field.
  EXPECT_EQ(info->function->routine, a->process);

  // One record for the library: the next question overwrites it.
  EXPECT_EQ(dispatch(b, 13), answerA);
  // The old pointer is read again on purpose: it now describes b, so a caller has to use the
  // answer for a before asking about b.
  EXPECT_EQ(info->function, &part(b).currentProcessFunction());
}

TEST_F(AudioPlugTest, GetPinPropertiesAnswersExactlyOneOrZero) {
  float* buffer = nullptr;
  // With a single pin listed, index 0 is the one valid question; 1 and -1 fall just outside on
  // either side.
  TestModule::pinList = {listedPin(PinDatatype::Audio, &buffer)};
  AudioPlugRecord* r = make();
  PinProperties p{};
  EXPECT_EQ(dispatch(r, AudioOp::GetPinProperties, 0, 0, &p), 1);
  EXPECT_EQ(p.variable, &buffer);
  EXPECT_EQ(dispatch(r, AudioOp::GetPinProperties, 1, 0, &p), 0);
  EXPECT_EQ(dispatch(r, AudioOp::GetPinProperties, -1, 0, &p), 0);
  // No record to fill: answered without asking the module.
  EXPECT_EQ(dispatch(r, AudioOp::GetPinProperties, 0, 0, nullptr), 0);
  // Three entries for four dispatches: the question with a null record never reached the module.
  EXPECT_EQ(part(r).askedIndices, (std::vector<int32_t>{0, 1, -1}));
}

TEST_F(AudioPlugTest, CloseRunsCloseThenDestroysAndAnswersOne) {
  AudioPlugRecord* r = make();
  EXPECT_EQ(close(r), 1);
  // The journal can still be read here because it is a static member, while the record and its
  // module are gone and r must not be used again.
  EXPECT_EQ(TestModule::journal, (std::vector<std::string>{"close", "destroyed"}));
  EXPECT_TRUE(host.calls.empty()) << "nothing is sent to the host during destruction";
}

TEST_F(AudioPlugTest, ProcessEntryRunsNothingBeforeOpen) {
  AudioPlugRecord* r = make();
  // No Open has been dispatched, so the record still holds the routine set at construction,
  // processNothing.
  r->process(r->object, 0, 64);
  EXPECT_TRUE(host.calls.empty());
}

// The module's open runs on a table already built; the base open, called
// again, neither rebuilds it nor calls the host.
TEST_F(AudioPlugTest, OpenFindsThePinTableBuilt) {
  float* buffer = nullptr;
  TestModule::pinList = {listedPin(PinDatatype::Audio, &buffer), listedPin(PinDatatype::Audio, nullptr)};
  host.pinCount = 2;
  AudioPlugRecord* r = make();
  // Drops whatever the host heard up to here, so the list checked below holds only the calls made
  // by Open.
  host.take();
  dispatch(r, AudioOp::Open);
  TestModule& m = part(r);
  EXPECT_EQ(m.pinCountAtOpen, 2);
  ASSERT_NE(m.firstPinAtOpen, nullptr);
  EXPECT_EQ(m.firstPinAtOpen->variable, &buffer);
  // The host is asked for one buffer only, that of pin 1, which was listed without a variable of
  // its own.
  EXPECT_EQ(host.take(), (HostCalls{hostCall(r, HostOp::GetPinCount), hostCall(r, HostOp::GetPinBuffer, 1)}));

  // The status serves as a mark on the existing table, and the cleared list shows whether the
  // module is asked for its pins a second time.
  sendStatus(r, 0, PinStatus::Streaming);
  m.askedIndices.clear();
  // The qualified name bypasses virtual dispatch, so only the base version runs.
  m.AudioModule::open();
  EXPECT_TRUE(host.take().empty());
  EXPECT_TRUE(m.askedIndices.empty());
  ASSERT_EQ(m.pinCount(), 2);
  EXPECT_EQ(m.pin(0)->status, PinStatus::Streaming) << "a rebuilt table would have stopped it";
}

TEST_F(AudioPlugTest, WithoutACallbackEveryHostCallAnswersZero) {
  float* buffer = nullptr;
  TestModule::pinList = {listedPin(PinDatatype::Audio, &buffer)};
  AudioPlugRecord* r = make(nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(dispatch(r, AudioOp::Open), 0);
  EXPECT_EQ(part(r).pinCount(), 0) << "no pin table without a host to count pins";
  // The module is still asked for indices 0 and -1, although the table stays empty.
  EXPECT_EQ(part(r).askedIndices, (std::vector<int32_t>{0, -1}));
  EXPECT_EQ(part(r).callHost(HostOp::GetPinCount), 0);
  EXPECT_EQ(part(r).getSampleClock(), 0);
  // A routine change is stored without notice.
  part(r).setProcessFunction(ProcessFunction{&AudioModule::processNothing, 1, 0, 0});
  EXPECT_EQ(part(r).currentProcessFunction().extra1, 1u);
  sendStatus(r, 0, PinStatus::Streaming);  // no table: ignored
  // Only open is recorded: neither the routine change nor the status event added an entry.
  EXPECT_EQ(TestModule::journal, std::vector<std::string>{"open"});
}

}  // namespace
