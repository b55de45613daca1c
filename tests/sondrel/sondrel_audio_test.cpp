// KV_Sondrel's description, its pins and the value messages of its audio
// part, as exact host-call sequences.
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/framework/sleep_rows.h"
#include "tests/sondrel/sondrel_fixture.h"
#include "tests/support/host_properties_record.h"

namespace {

// A float, so that the tests can step to its exact neighbours with nextafter. Comparisons against
// it are made in double.
constexpr float kThreshold = 0.000001f;  // exactly 9.99999997475242707878e-07
// Addresses of the two process routines, taken from the same template over SondrelAudio::process.
// Comparing them with r->process shows which one is installed.
const ProcessRoutine kStreaming = streamRoutinesOf<SondrelAudio, &SondrelAudio::process>().streaming.routine;
const ProcessRoutine kStatic = streamRoutinesOf<SondrelAudio, &SondrelAudio::process>().stationary.routine;

using SondrelAudioTest = SondrelTest;

// The record is filled with a sentinel first, so a stray write shows up. Of its ten words, 0, 1,
// 2, 4 and 5 may change; word 3 and words 6 to 9 must still hold the sentinel.
TEST_F(SondrelAudioTest, DescribesTheModuleInTheFiveFieldsOnly) {
  HostRecord record = untouchedRecord();
  auto* p = record.properties();
  ASSERT_EQ(getModuleProperties(0, p), 1);
  EXPECT_STREQ(p->name, "KV_Sondrel");
  EXPECT_STREQ(p->identifier, "morvane KV_Sondrel 2.0+");
  const std::string about = p->about;
  for (const char* part : {"KV_Sondrel", "2.0", "morvane", "README", "\n"}) {
    EXPECT_NE(about.find(part), std::string::npos) << "about text lacks " << part;
  }
  EXPECT_EQ(p->flags, 0x100u);
  EXPECT_EQ(p->frameworkVersion, 2190);
  EXPECT_EQ(record.words[3], kUntouched);
  for (int i = 6; i < 10; ++i) EXPECT_EQ(record.words[i], kUntouched) << "word " << i;

  // An index past the only module must return 0 and leave the whole record unwritten, not half
  // filled.
  HostRecord other = untouchedRecord();
  EXPECT_EQ(getModuleProperties(1, other.properties()), 0);
  for (uint32_t w : other.words) EXPECT_EQ(w, kUntouched);
}

// A host may hold on to the identifier pointer, so the string must not belong to an instance. The
// pointer is fetched before, during and after two instances exist, and is read again after each
// one is closed.
TEST_F(SondrelAudioTest, IdentifierStaysReadableAndUnchangedAfterInstancesAreDestroyed) {
  ModuleProperties first{};
  getModuleProperties(0, &first);
  const char* identifier = first.identifier;
  ASSERT_STREQ(identifier, "morvane KV_Sondrel 2.0+");

  AudioPlugRecord* a = openAudio();
  AudioPlugRecord* b = openAudio();
  ModuleProperties during{};
  getModuleProperties(0, &during);
  // EXPECT_EQ on two char pointers compares addresses, where EXPECT_STREQ compares text: it has to
  // be the same string, not an equal copy.
  EXPECT_EQ(during.identifier, identifier);
  close(a);
  EXPECT_STREQ(identifier, "morvane KV_Sondrel 2.0+") << "after the first instance was destroyed";
  close(b);
  EXPECT_STREQ(identifier, "morvane KV_Sondrel 2.0+") << "after the second instance was destroyed";

  ModuleProperties after{};
  getModuleProperties(0, &after);
  EXPECT_EQ(after.identifier, identifier);
  EXPECT_STREQ(after.identifier, "morvane KV_Sondrel 2.0+");
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(SondrelAudioTest, MakeModuleCreatesTheAudioAndTheGuiPart) {
  AudioPlugRecord* r = make(host.hostCallback());
  GuiPlugRecord* g = makeGui();
  ASSERT_NE(r, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(r->magic, 0x3A75FF85u);
  EXPECT_EQ(g->magic, kGuiPlugMagic);
  EXPECT_EQ(g->hostCookie, 0x6E1u);
  EXPECT_NE(g->object, r->object);
  EXPECT_NE(static_cast<void*>(g), static_cast<void*>(r));
  // Index 1 is refused here as it is by getModuleProperties; the next call keeps index 0 and is
  // refused for its second argument.
  EXPECT_EQ(makeModule(1, 2, host.hostCallback(), 0), nullptr);
  EXPECT_EQ(makeModule(0, 3, host.hostCallback(), 0), nullptr);
  EXPECT_TRUE(host.calls.empty());
}

// Each structure is filled with 0xEE before the call, so a field the module leaves alone still
// reads 0xEE. That is how the default value and the two reserved words are shown to be unwritten.
TEST_F(SondrelAudioTest, PinPropertiesWriteTheirFieldsAndNothingElse) {
  AudioPlugRecord* r = make(host.hostCallback());
  const SondrelAudio& audio = part(r);
  struct Row {
    int32_t index;
    const char* name;
    PinDirection direction;
    PinDatatype datatype;
    uint32_t flags;
  };
  const Row rows[] = {
      {0, "Signal In", PinDirection::In, PinDatatype::Audio, 0x200},
      {1, "Value", PinDirection::Out, PinDatatype::Float, 0x400},
  };
  const void* variables[2] = {};
  for (const Row& row : rows) {
    PinProperties p;
    std::memset(&p, 0xEE, sizeof p);
    ASSERT_EQ(dispatch(r, AudioOp::GetPinProperties, row.index, 0, &p), 1) << row.name;
    EXPECT_STREQ(p.name, row.name);
    EXPECT_EQ(p.direction, row.direction) << row.name;
    EXPECT_EQ(p.datatype, row.datatype) << row.name;
    EXPECT_EQ(p.flags, row.flags) << row.name;
    const auto* base = reinterpret_cast<const char*>(&audio);
    const auto* variable = static_cast<const char*>(p.variable);
    // The pointer must lie strictly inside the part's object, which rules out null, the object's
    // own start and storage shared between instances.
    EXPECT_TRUE(variable > base && variable < base + sizeof(SondrelAudio)) << row.name << ": a member";
    variables[row.index] = p.variable;
    // Compared as bits, because the point is that the bytes were left alone, not what number they
    // make.
    EXPECT_EQ(std::bit_cast<uint32_t>(p.defaultValue), 0xEEEEEEEEu) << row.name;
    EXPECT_EQ(p.reserved20, 0xEEEEEEEEu) << row.name;
    EXPECT_EQ(p.reserved28, 0xEEEEEEEEu) << row.name;
  }
  EXPECT_NE(variables[0], variables[1]);
  // One past each end of the two pins: the call returns 0, and the structure is compared byte by
  // byte to show that nothing was written.
  for (int32_t index : {2, -1}) {
    PinProperties p;
    std::memset(&p, 0xEE, sizeof p);
    EXPECT_EQ(dispatch(r, AudioOp::GetPinProperties, index, 0, &p), 0);
    const std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(&p), reinterpret_cast<uint8_t*>(&p + 1));
    EXPECT_EQ(image, std::vector<uint8_t>(sizeof p, 0xEE)) << "index " << index;
  }

  // The pin table binds "Signal In" only: "Value" is the GUI part's.
  host.pinCount = 2;
  // The pin count has to be set before Open, which does the binding. The bound entry must carry
  // the same variable address that GetPinProperties gave for pin 0.
  dispatch(r, AudioOp::Open);
  ASSERT_NE(part(r).boundPin(0), nullptr);
  EXPECT_EQ(part(r).boundPin(0)->variable, variables[0]);
  EXPECT_EQ(part(r).boundPin(1), nullptr);
  EXPECT_EQ(r->process, kStreaming);
}

// Every row is sent on a status change; those past the threshold from 0.0
// are also sent by the first block.
TEST_F(SondrelAudioTest, ValueMessagesOfTheExamples) {
  struct Row {
    float sample;
    const char* text;
  };
  // The text is "d" and ten times the sample with six decimals. 123456.7f is really 123456.703125,
  // so the double product is 1234567.03125; a float product would round to 1234567.0. A tiny
  // negative value rounds to zero but keeps its sign.
  const Row rows[] = {
      {0.0f, "d0.000000"},
      {0.5f, "d5.000000"},
      {-0.25f, "d-2.500000"},
      {1.0f, "d10.000000"},
      {-1.0f, "d-10.000000"},
      {0.1f, "d1.000000"},
      {0.123456789f, "d1.234568"},
      {0.0000001f, "d0.000001"},
      {-0.00000004f, "d-0.000000"},
      {123456.7f, "d1234567.031250"},  // the double product, not a single-precision one
      {-0.0f, "d-0.000000"},
      {1.0f / 256, "d0.039062"},  // exactly halfway: to even, as "%f" rounds
      {999999936.0f, "d9999999360.000000"},
      {-999999936.0f, "d-9999999360.000000"},  // twenty bytes with the terminator
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    AudioPlugRecord* r = openAudio();
    host.sampleClock = 3;
    // A status change reads the sample at the host's current clock, here 3, and not the start of
    // the buffer.
    samples[3] = row.sample;
    setStatus(r, PinStatus::Streaming);
    EXPECT_EQ(host.take(), concat(clockCalls(r), {textCall(r, row.text)}));

    // A second instance, since the block path compares with the last value sent, which is 0.0 only
    // on a fresh one.
    AudioPlugRecord* fresh = openAudio();
    samples[0] = row.sample;
    process(fresh, 0, 64);
    // Four rows fail this: both zeros, 0.0000001f and -0.00000004f. Their text goes out on the
    // status change alone.
    const bool passes = std::fabs(static_cast<double>(row.sample)) > static_cast<double>(kThreshold);
    EXPECT_EQ(host.take(), passes ? HostCalls{textCall(fresh, row.text)} : HostCalls{});
  }
}

TEST_F(SondrelAudioTest, OnlyDifferencesBeyondTheThresholdAreSent) {
  const float above = std::nextafter(kThreshold, 1.0f);
  struct Row {
    const char* name;
    float sample;
    // A function rather than a list, because the expected call names the record, which is created
    // only inside the loop.
    HostCalls (*expected)(AudioPlugRecord*);
  };
  // The limit is strict: a difference equal to the threshold is not sent, the next float is. Not a
  // number fails every ordered comparison, so it sends nothing.
  const Row rows[] = {
      {"zero", 0.0f, [](AudioPlugRecord*) { return HostCalls{}; }},
      {"exactly the threshold", kThreshold, [](AudioPlugRecord*) { return HostCalls{}; }},
      {"exactly minus the threshold", -kThreshold, [](AudioPlugRecord*) { return HostCalls{}; }},
      {"next float above", above, [](AudioPlugRecord* r) { return HostCalls{textCall(r, "d0.000010")}; }},
      {"next float below minus", -above, [](AudioPlugRecord* r) { return HostCalls{textCall(r, "d-0.000010")}; }},
      {"not a number", std::nanf(""), [](AudioPlugRecord*) { return HostCalls{}; }},
  };
  for (const Row& row : rows) {
    AudioPlugRecord* r = openAudio();
    samples[0] = row.sample;
    process(r, 0, 64);
    EXPECT_EQ(host.take(), row.expected(r)) << row.name;
  }

  // Measured from the value last sent, which a not-a-number sample left alone.
  AudioPlugRecord* r = openAudio();
  // Had the not-a-number sample been stored as the last value, every later difference would be not
  // a number too and the final message would be lost. 0.5000011f is 18 float steps above 0.5,
  // about 1.07e-6, just past the threshold, and scales to 5.000011.
  samples[0] = 0.5f;
  process(r, 0, 64);
  samples[0] = std::nanf("");
  process(r, 0, 64);
  samples[0] = 0.5f;
  process(r, 0, 64);
  samples[0] = 0.5000011f;
  process(r, 0, 64);
  EXPECT_EQ(host.take(), (HostCalls{textCall(r, "d5.000000"), textCall(r, "d5.000011")}));
}

TEST_F(SondrelAudioTest, OnlyTheFirstSampleOfEachBlockCounts) {
  AudioPlugRecord* r = openAudio();
  // Sample 0 is left out of the fill, so only a routine that looks past the first sample would
  // send 7.5.
  std::fill(std::begin(samples) + 1, std::end(samples), 0.75f);
  process(r, 0, 256);
  EXPECT_TRUE(host.take().empty()) << "later samples of the block are ignored";

  samples[40] = 0.25f;
  process(r, 40, 16);
  EXPECT_EQ(host.take(), HostCalls{textCall(r, "d2.500000")}) << "the block starts at its buffer offset";
  // The same block again: 0.25 is now the last value sent, so there is no difference to report.
  process(r, 40, 16);
  EXPECT_TRUE(host.take().empty());
}

TEST_F(SondrelAudioTest, StatusChangeSendsAtOnceAndLeavesTheLastValue) {
  AudioPlugRecord* r = openAudio();
  samples[0] = 0.5f;
  process(r, 0, 64);
  host.take();

  // The current sample equals the value last sent: it is sent all the same.
  host.blockStartClock[0] = 100;
  // The block began at clock 100, so clock 110 selects samples[10].
  host.sampleClock = 110;
  samples[10] = 0.5f;
  setStatus(r, PinStatus::Streaming);
  EXPECT_EQ(host.take(), concat(clockCalls(r), {textCall(r, "d5.000000")}));

  samples[10] = 0.75f;
  setStatus(r, PinStatus::Streaming);
  EXPECT_EQ(host.take(), concat(clockCalls(r), {textCall(r, "d7.500000")}));

  // Still compared with 0.5, not with the 0.75 the status change sent.
  samples[0] = 0.5f;
  process(r, 0, 64);
  EXPECT_TRUE(host.take().empty());
  // The host already had 7.5 from the status change, yet it is sent again, because only the block
  // path updates the value compared with.
  samples[0] = 0.75f;
  process(r, 0, 64);
  EXPECT_EQ(host.take(), HostCalls{textCall(r, "d7.500000")});
}

TEST_F(SondrelAudioTest, StoppedOrOneOffSleepsAfterOneBlockOfSamples) {
  struct Row {
    const char* name;
    PinStatus status;
    int32_t blockLength;
    int firstSleepingCall;
  };
  // The countdown starts at the block size, 1024. Four blocks of 256 use it up exactly; ten blocks
  // of 100 leave 24, so the eleventh call is the first to ask.
  const Row rows[] = {
      {"Stopped, blocks of 256", PinStatus::Stopped, 256, 4},
      {"Stopped, blocks of 100", PinStatus::Stopped, 100, 11},
      {"OneOff, blocks of 256", PinStatus::OneOff, 256, 4},
      {"OneOff, blocks of 100", PinStatus::OneOff, 100, 11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AudioPlugRecord* r = openAudio();
    ASSERT_EQ(r->blockSize, 1024);
    // The row before leaves 0.25 here, which would change the text sent by the status change.
    samples[0] = 0.0f;
    setStatus(r, row.status);
    EXPECT_EQ(host.take(),
              concat(clockCalls(r), {textCall(r, "d0.000000"), hostCall(r, HostOp::ProcessFunctionChanged)}));
    EXPECT_EQ(r->process, kStatic);

    // Two calls beyond the first request show that sleep is asked for again on each later call.
    for (int call = 1; call <= row.firstSleepingCall + 2; ++call) {
      process(r, 0, row.blockLength);
      const HostCalls expected = call >= row.firstSleepingCall ? HostCalls{hostCall(r, HostOp::Sleep)} : HostCalls{};
      EXPECT_EQ(host.take(), expected) << "call " << call;
    }

    // The static routine goes on reporting changes, before it asks for sleep.
    samples[0] = 0.25f;
    process(r, 0, row.blockLength);
    EXPECT_EQ(host.take(), (HostCalls{textCall(r, "d2.500000"), hostCall(r, HostOp::Sleep)}));

    // Streaming again: no more sleep.
    setStatus(r, PinStatus::Streaming);
    EXPECT_EQ(host.take(),
              concat(clockCalls(r), {textCall(r, "d2.500000"), hostCall(r, HostOp::ProcessFunctionChanged)}));
    EXPECT_EQ(r->process, kStreaming);
    process(r, 0, row.blockLength);
    EXPECT_TRUE(host.take().empty());
  }
}

TEST_F(SondrelAudioTest, EachStaticInstallRestartsTheCountdownAtTheBlockSize) {
  AudioPlugRecord* r = openAudio();
  setStatus(r, PinStatus::Stopped);
  // Uses 1000 of the first countdown. Were it not restarted by the second Stopped, the 299 samples
  // below would overrun what is left and ask for sleep too early. Restarted at 300, they leave 1,
  // and the last single sample ends it.
  process(r, 0, 1000);
  dispatch(r, AudioOp::SetBlockSize, 0, 300);
  setStatus(r, PinStatus::Stopped);
  host.take();
  process(r, 0, 299);
  EXPECT_TRUE(host.take().empty());
  process(r, 0, 1);
  EXPECT_EQ(host.take(), HostCalls{hostCall(r, HostOp::Sleep)});
}

// The static routine reads one sample per call, so every row runs through
// the real entry, the largest counts included.
TEST_F(SondrelAudioTest, TheStaticRoutineAsksForSleepAsTheCountdownRowsSay) {
  for (const SleepRow& row : sleepRows()) {
    AudioPlugRecord* r = openAudio();
    dispatch(r, AudioOp::SetBlockSize, 0, row.blockSize);
    // Must follow SetBlockSize, as the countdown takes the block size when the static routine is
    // installed.
    setStatus(r, PinStatus::Stopped);
    host.take();
    for (size_t i = 0; i < row.counts.size(); ++i) {
      process(r, 0, row.counts[i]);
      const HostCalls expected = row.asks[i] ? HostCalls{hostCall(r, HostOp::Sleep)} : HostCalls{};
      EXPECT_EQ(host.take(), expected) << row.name << ", call " << i + 1;
    }
  }
}

TEST_F(SondrelAudioTest, ValuesThatDoNotFitAreSentAsTheLargestThatDoes) {
  struct Row {
    const char* name;
    float sample;
    const char* text;  // null: nothing is sent
  };
  // The longest text is "d-9999999999.999999", 19 characters and a terminator. Doubles just below
  // 1e10 are about 1.9e-6 apart, so none prints as .999999: that ending marks a value that was
  // limited, not formatted.
  const Row rows[] = {
      {"scaled exactly 1e10", 1e9f, "d9999999999.999999"},
      {"scaled exactly -1e10", -1e9f, "d-9999999999.999999"},
      {"largest float", std::numeric_limits<float>::max(), "d9999999999.999999"},
      {"lowest float", std::numeric_limits<float>::lowest(), "d-9999999999.999999"},
      {"infinity", kInf, "d9999999999.999999"},
      {"minus infinity", -kInf, "d-9999999999.999999"},
      {"not a number", std::nanf(""), nullptr},
      {"negative not a number", -std::nanf(""), nullptr},
  };
  for (const Row& row : rows) {
    AudioPlugRecord* r = openAudio();
    samples[0] = row.sample;
    setStatus(r, PinStatus::Streaming);
    // The clock is queried even for not a number; only the text message is held back.
    HostCalls expected = clockCalls(r);
    if (row.text != nullptr) expected.push_back(textCall(r, row.text));
    EXPECT_EQ(host.take(), expected) << row.name;
  }

  // Scaled values no sample gives, at the edge of the buffer.
  struct Direct {
    double scaled;
    const char* text;
  };
  const Direct direct[] = {
      {std::nextafter(1e10, 0.0), "d9999999999.999998"},
      {-std::nextafter(1e10, 0.0), "d-9999999999.999998"},  // twenty bytes with the terminator
      {1e300, "d9999999999.999999"},
  };
  AudioPlugRecord* r = openAudio();
  for (const Direct& row : direct) {
    // sendValue takes the value already scaled, which bypasses both the multiplication by ten and
    // the threshold.
    part(r).sendValue(row.scaled);
    EXPECT_EQ(host.take(), HostCalls{textCall(r, row.text)}) << row.text;
  }
}

// With a null callback, Open still installs the streaming routine and sendValue returns quietly.
// The status change finds no bound pin, so the static routine is not installed.
TEST_F(SondrelAudioTest, WithoutACallbackNothingIsSentAndNothingBreaks) {
  AudioPlugRecord* r = make(nullptr);
  dispatch(r, AudioOp::Open);
  EXPECT_EQ(r->process, kStreaming);
  part(r).sendValue(5.0);
  setStatus(r, PinStatus::Stopped);  // no pin table: ignored
  EXPECT_EQ(r->process, kStreaming);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
