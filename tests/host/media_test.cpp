// What modhost reads and writes besides reports: sound files, plots, the progress bar.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "host/cli/progress.h"
#include "host/media/output_file.h"
#include "host/media/sound_file.h"
#include "host/media/svg_plot.h"

namespace {

// Gives the tests below file names in the system's temporary directory. The files are real ones on
// disk, so a test that leaves its file behind finds it again on the next run.
class SoundFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const {
    // The running test's name goes in front, so two tests that both ask for "out.wav" get
    // different files: FloatWavKeepsEveryBitOfEveryChannel_out.wav for one of them.
    return (std::filesystem::temp_directory_path() /
            (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name))
        .string();
  }
};

// Compares floats by pattern where == would mislead: -0.0f == 0.0f holds although the bits differ,
// and a NaN is unequal even to itself.
uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

TEST(SoundFormats, TheExtensionNamesTheFormat) {
  // No extension at all means WAV, and a dot in a folder's name is not one. An extension that is
  // there must match whole, in either case: "out." has an empty one and "out.ai" only the start of
  // one, so both name no format.
  const std::pair<const char*, std::optional<SoundFormat>> cases[] = {
      {"out.wav", SoundFormat::Wav},       {"out.WAV", SoundFormat::Wav},    {"out", SoundFormat::Wav},
      {"a.b/out", SoundFormat::Wav},       {"/dev/full", SoundFormat::Wav},  {"out.aiff", SoundFormat::Aiff},
      {"out.aif", SoundFormat::Aiff},      {"out.Aif", SoundFormat::Aiff},   {"out.flac", SoundFormat::Flac},
      {"out.mp3", std::nullopt},           {"out.", std::nullopt},           {"out.wav.txt", std::nullopt},
      {"out.ai", std::nullopt},            {"out.aiff,", std::nullopt}, {"out.wa", std::nullopt},
  };
  for (const auto& [path, format] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(soundFormatOf(path), format);
  }
}

TEST(SoundFormats, EveryBuildWritesWavAndAiff) {
  // The order counts as well as the content: WAV first, then AIFF. FLAC depends on the build, so
  // only the first two are fixed here.
  const std::vector<SoundFormat> writable = writableFormats();
  ASSERT_GE(writable.size(), 2u);
  EXPECT_EQ(writable[0], SoundFormat::Wav);
  EXPECT_EQ(writable[1], SoundFormat::Aiff);
  // rfind with position 0 can match only at the start, which makes this a prefix test: a build
  // with more formats may list them after these two.
  EXPECT_EQ(writableFormatsText().rfind("WAV (.wav), AIFF (.aiff, .aif)", 0), 0u);
}

// Each format this build writes reads back: the float ones bit for bit, FLAC
// to 24 bits, a sample beyond 1 held at full scale rather than wrapped round.
TEST_F(SoundFileTest, EveryWritableFormatReadsBack) {
  // 2 and -3 lie beyond full scale: the float formats must keep them as they are, FLAC must give
  // about 1 and -1.
  const std::vector<float> samples = {0.5f, -0.25f, 0.0f, 2.0f, -3.0f, 1e-3f};
  for (const SoundFormat format : writableFormats()) {
    SCOPED_TRACE(name(format));
    const std::string target = path(std::string("out.") + name(format));
    {
      // The inner scope ends the writer and the file before the target is read. Within it the
      // order matters: finish completes the sound, and only commitOutput puts it under the
      // target's name.
      OutputFile file;
      ASSERT_EQ(file.create(target), "");
      SoundWriter writer;
      ASSERT_EQ(writer.open(file, 44100, 1, static_cast<int64_t>(samples.size()), format), "");
      ASSERT_EQ(writer.write(samples.data(), static_cast<int64_t>(samples.size())), "");
      ASSERT_EQ(writer.finish(), "");
      ASSERT_EQ(commitOutput(file.staged()), "");
    }
    Sound back;
    ASSERT_EQ(readSound(target, back), "");
    ASSERT_EQ(back.frames, static_cast<int64_t>(samples.size()));
    EXPECT_EQ(back.rate, 44100);
    for (size_t i = 0; i < samples.size(); ++i) {
      // The tolerance, 1 / 2^22, is two steps of 24-bit PCM. It also covers full scale, whose
      // largest positive value is 8388607 / 8388608, one step below the 1 expected for the sample
      // 2.
      if (format == SoundFormat::Flac)
        EXPECT_NEAR(back.samples[i], std::clamp(samples[i], -1.0f, 1.0f), 1.0 / (1 << 22)) << i;
      else
        EXPECT_EQ(bitsOf(back.samples[i]), bitsOf(samples[i])) << i;
    }
    std::filesystem::remove(target);
  }
}

// AIFF's sizes are 32-bit and it has no RF64: too long a sound is refused before a byte is written.
TEST_F(SoundFileTest, AnAiffTooLongIsRefused) {
  OutputFile file;
  ASSERT_EQ(file.create(path("long.aiff")), "");
  SoundWriter writer;
  // 2^30 frames of 2 channels at 4 bytes a sample are 8 GiB, twice the limit. Only the length is
  // announced; no such buffer is needed to test it.
  EXPECT_EQ(writer.open(file, 48000, 2, int64_t{1} << 30, SoundFormat::Aiff),
            "more than an AIFF file holds (4 GiB); a .wav name writes it as RF64");
  EXPECT_EQ(file.size(), 0);
}

TEST_F(SoundFileTest, FloatWavKeepsEveryBitOfEveryChannel) {
  // The values are those a conversion on the way would change: a negative zero, a NaN, an
  // infinity, 1e-40 (a subnormal, lost where such values are flushed to zero) and samples beyond
  // full scale.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<float>> channels = {{0.5f, -0.0f, nan, 1e-40f, 3.0f},
                                                    {-1.0f, std::numeric_limits<float>::infinity(), 0.25f, -2.5f, 1.0f}};
  ASSERT_EQ(writeFloatWav(path("out.wav"), 44100, channels), "");
  Sound back;
  ASSERT_EQ(readSound(path("out.wav"), back), "");
  EXPECT_EQ(back.rate, 44100);
  ASSERT_EQ(back.channels, 2);
  ASSERT_EQ(back.frames, 5);
  // The channels go in as one vector each and come back by frame and channel, so a mix-up in the
  // interleaving shows as well as a changed bit.
  for (int c = 0; c < 2; ++c)
    for (int f = 0; f < 5; ++f) EXPECT_EQ(bitsOf(back.at(f, c)), bitsOf(channels[c][f])) << "channel " << c << " frame " << f;
  // The same samples give the same bytes: nothing of the time of writing is in the file.
  ASSERT_EQ(writeFloatWav(path("again.wav"), 44100, channels), "");
  std::ifstream a(path("out.wav"), std::ios::binary), b(path("again.wav"), std::ios::binary);
  std::stringstream sa, sb;
  sa << a.rdbuf();
  sb << b.rdbuf();
  EXPECT_EQ(sa.str(), sb.str());
}

// The chunks of a RIFF file as read from its bytes, each checked to lie
// within the file and the RIFF size to be the file's.
struct Chunk {
  std::string id;
  std::string body;
};
// Reads a little-endian number of up to 4 bytes, starting from the highest: the bytes 12 00 00 00
// (hex) give 18. Without the cast to unsigned char, a byte from 0x80 up could be sign-extended and
// set all the bits above it.
uint32_t le(const std::string& bytes, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return v;
}
// Reports faults with ADD_FAILURE, since the ASSERT macros work only in functions returning void.
// After a fault it returns the chunks read so far, so callers must check the count before using
// front or back.
std::vector<Chunk> riffChunks(const std::string& bytes) {
  std::vector<Chunk> out;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    ADD_FAILURE() << "no RIFF WAVE header";
    return out;
  }
  // The RIFF size leaves out the 8 bytes of the id and the size field themselves.
  EXPECT_EQ(le(bytes, 4, 4), bytes.size() - 8) << "RIFF size";
  for (size_t at = 12; at < bytes.size();) {
    if (bytes.size() - at < 8) {
      ADD_FAILURE() << "a chunk header cut short at byte " << at;
      break;
    }
    const uint32_t size = le(bytes, at + 4, 4);
    // The check above guarantees 8 bytes from here on, so this subtraction cannot go below zero.
    // Comparing with what is left, rather than adding size to at, also cannot wrap.
    if (size > bytes.size() - at - 8) {
      ADD_FAILURE() << bytes.substr(at, 4) << " at byte " << at << " runs past the end";
      break;
    }
    out.push_back({bytes.substr(at, 4), bytes.substr(at + 8, size)});
    // Chunks start at even offsets, and the pad byte is not counted in the size: a body of 5 bytes
    // moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return out;
}

// Readers want the fmt chunk of a non-PCM format to end with its cbSize word
// (sox warns without it): 18 bytes, the word 0, and the rest of the file whole.
TEST_F(SoundFileTest, FloatWavHasTheExtendedFmtChunk) {
  for (const size_t channelCount : {1u, 2u, 3u, 9u}) {
    SCOPED_TRACE("channels: " + std::to_string(channelCount));
    const std::vector<std::vector<float>> channels(channelCount, std::vector<float>(5000, 0.25f));
    const std::string name = path(std::to_string(channelCount) + ".wav");
    ASSERT_EQ(writeFloatWav(name, 48000, channels), "");
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::vector<Chunk> chunks = riffChunks(bytes.str());
    ASSERT_GE(chunks.size(), 2u);
    ASSERT_EQ(chunks.front().id, "fmt ");
    const std::string& fmt = chunks.front().body;
    ASSERT_EQ(fmt.size(), 18u);
    EXPECT_EQ(le(fmt, 0, 2), 3u) << "IEEE float";
    EXPECT_EQ(le(fmt, 2, 2), channelCount);
    // One frame in bytes, 4 for each float: 36 for 9 channels, and so 180000 bytes of data for the
    // 5000 frames below.
    EXPECT_EQ(le(fmt, 12, 2), 4 * channelCount) << "block align";
    EXPECT_EQ(le(fmt, 16, 2), 0u) << "cbSize";
    EXPECT_EQ(chunks.back().id, "data");
    EXPECT_EQ(chunks.back().body.size(), 5000 * 4 * channelCount);
    Sound back;
    ASSERT_EQ(readSound(name, back), "");
    EXPECT_EQ(back.frames, 5000);
    // The last channel of the last frame is the last sample in the file, the first to go missing
    // if the data ends early.
    EXPECT_EQ(back.at(4999, static_cast<int>(channelCount) - 1), 0.25f);
  }
}

TEST_F(SoundFileTest, IntegerSamplesReadScaledToOne) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // Written with libsndfile directly, because the module's own writer is given floats and this
  // needs 16-bit integers.
  SNDFILE* file = sf_open(path("pcm16.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  // The scale is 1 / 32768 for both signs: 16384 gives exactly 0.5 and -32768 exactly -1, while
  // 32767 stays just below 1.
  const short samples[] = {0, 16384, -32768, 32767};
  ASSERT_EQ(sf_write_short(file, samples, 4), 4);
  sf_close(file);
  Sound back;
  ASSERT_EQ(readSound(path("pcm16.wav"), back), "");
  ASSERT_EQ(back.frames, 4);
  EXPECT_EQ(back.samples[0], 0.0f);
  EXPECT_EQ(back.samples[1], 0.5f);
  EXPECT_EQ(back.samples[2], -1.0f);
  EXPECT_FLOAT_EQ(back.samples[3], 32767.0f / 32768.0f);
}

TEST_F(SoundFileTest, WhatCannotBeReadIsNamed) {
  Sound sound;
  EXPECT_EQ(readSound(path("missing.wav"), sound), "no such file");
  EXPECT_EQ(readSound(std::filesystem::temp_directory_path().string(), sound), "it is a directory");
  std::FILE* f = std::fopen(path("text.wav").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("RIFF, but only in name\n", f);
  std::fclose(f);
  // Only the start is compared; what follows the colon is left open.
  EXPECT_EQ(readSound(path("text.wav"), sound).rfind("not a sound file libsndfile can read: ", 0), 0u);
}

TEST_F(SoundFileTest, AFileThatCannotBeWrittenIsNotLeftBehind) {
  const std::string folder = path("no-such-folder") + "/out.wav";
  EXPECT_NE(writeFloatWav(folder, 48000, {{0.0f}}), "");
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(writeFloatWav(path("none.wav"), 48000, {}), "no channels to write");
  EXPECT_FALSE(std::filesystem::exists(path("none.wav")));
}

std::string contentOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream all;
  all << file.rdbuf();
  return all.str();
}

// What an output leaves beside its target at each step: one process may write
// it and another decide, so every step is seen on its own.
TEST_F(SoundFileTest, AnOutputReplacesItsFileOnlyWhenCommitted) {
  const std::string target = path("out.csv");
  const auto folder = std::filesystem::path(target).parent_path();
  // Temporary names start with a dot and the target's file name, which is how beside tells them
  // from the target itself.
  const std::string prefix = "." + std::filesystem::path(target).filename().string();
  const auto beside = [&] {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      n += entry.path().filename().string().rfind(prefix, 0) == 0;
    return n;
  };
  // Dropped destroys the OutputFile unfinished, Discarded finishes it and then gives it up,
  // Committed finishes it and puts it in place. Only the last may change the target.
  enum class End { Dropped, Discarded, Committed };
  for (const End end : {End::Dropped, End::Discarded, End::Committed}) {
    { std::ofstream(target, std::ios::binary) << "old"; }
    // Declared outside the scope of the OutputFile, since the finished file must outlive that
    // object until it is discarded or committed. When dropped, it stays empty and the OutputFile
    // has to clean up by itself.
    StagedOutput staged;
    {
      OutputFile file;
      ASSERT_EQ(file.create(target), "");
      ASSERT_TRUE(file.write("new, longer", 11));
      EXPECT_EQ(contentOf(target), "old");
      if (end != End::Dropped) {
        ASSERT_TRUE(file.finish()) << file.error();
        staged = file.staged();
        EXPECT_EQ(beside(), 1);  // the finished file, by its temporary name
      }
    }
    if (end == End::Discarded) discardOutput(staged);
    if (end == End::Committed) {
      EXPECT_EQ(commitOutput(staged), "");
    }
    EXPECT_EQ(contentOf(target), end == End::Committed ? "new, longer" : "old") << static_cast<int>(end);
    EXPECT_EQ(beside(), 0) << static_cast<int>(end);
  }
  std::filesystem::remove(target);
}

// The smallest step of 1, 2 or 5 times a power of ten that gives at most ten ticks.
TEST(SvgPlotTest, TicksAreWholeStepsOfOneTwoOrFive) {
  // 0 to 9 in steps of 1 gives exactly ten ticks, still allowed; 0 to 10 would give eleven, so the
  // step becomes 2. From -0.55 to 0.55 a step of 0.1 also gives eleven, hence 0.2, and the ticks
  // start inside the range. An empty range has none.
  struct Case {
    double lo, hi;
    std::vector<double> ticks;
  } cases[] = {
      {-1, 1, {-1, -0.5, 0, 0.5, 1}},
      {0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0, 10, {0, 2, 4, 6, 8, 10}},
      {-0.55, 0.55, {-0.4, -0.2, 0, 0.2, 0.4}},
      {0.001, 0.0035, {0.001, 0.0015, 0.002, 0.0025, 0.003, 0.0035}},
      {1, 1, {}},
  };
  for (const Case& c : cases) {
    std::vector<double> got;
    for (const auto& [multiple, value] : ticksOf(c.lo, c.hi, niceStep(c.lo, c.hi))) got.push_back(value);
    ASSERT_EQ(got.size(), c.ticks.size()) << c.lo << ":" << c.hi;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ticks[i], 1e-12) << c.lo << ":" << c.hi;
  }
}

TEST(SvgPlotTest, LabelsAreEscapedAndANonFiniteValueBreaksTheLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PlotPanel panel;
  panel.title = "a <b> & c";
  // The NaN sits between two pairs of points, so the line must come out as two polylines, 0 to 1
  // and 3 to 4, each with enough points to be drawn.
  panel.series = {{"k = \"1\"", {{0, 0}, {1, 1}, {2, nan}, {3, 3}, {4, 4}}}};
  const std::string svg = svgPlot("t", {panel});
  EXPECT_NE(svg.find(">a &lt;b&gt; &amp; c</text>"), std::string::npos);
  EXPECT_NE(svg.find(">k = &quot;1&quot;</text>"), std::string::npos);
  size_t lines = 0;
  for (size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u);
}

TEST(ProgressBarTest, DrawnOnlyOnATerminalAfterASecond) {
  // The bars read the time through this lambda, which captures now by reference: setting now moves
  // their clock, and the test never has to sleep.
  double now = 0;
  auto clock = [&] { return now; };
  std::ostringstream piped, terminal;
  ProgressBar quiet(piped, false, clock), bar(terminal, true, clock);
  now = 0.5;
  quiet.update(10, 100);
  bar.update(10, 100);
  EXPECT_EQ(terminal.str(), "") << "nothing within the first second";
  now = 1.5;
  quiet.update(50, 100);
  bar.update(50, 100);
  EXPECT_NE(terminal.str().find("] 50%"), std::string::npos);
  // 0.05 s after the last drawing, half of the tenth of a second that must pass between two.
  now = 1.55;
  bar.update(60, 100);
  EXPECT_EQ(terminal.str().find("60%"), std::string::npos) << "at most ten redraws a second";
  bar.clear();
  quiet.clear();
  EXPECT_EQ(terminal.str().back(), '\r') << "the line is cleared";
  EXPECT_EQ(piped.str(), "") << "nothing at all when not a terminal";
}

// A line printed between two updates clears the bar: the next update draws it again at once.
TEST(ProgressBarTest, DrawnAgainAfterClearing) {
  double now = 2;
  std::ostringstream terminal;
  ProgressBar bar(terminal, true, [&] { return now; });
  now = 3;
  bar.update(1, 4);
  bar.clear();
  // Only 0.01 s after the last drawing, which would be too soon had the bar not been cleared. The
  // first update showed 1 of 4, so a 50% can come only from this one.
  now = 3.01;
  bar.update(2, 4);
  EXPECT_NE(terminal.str().find("] 50%"), std::string::npos);
}

// The counts come from the child: none that cannot be is drawn, and none overflows.
TEST(ProgressBarTest, CountsBeyondReasonDrawNothingWrong) {
  struct Case {
    int64_t done, total;
    const char* shown;  // null: nothing drawn
  };
  // Multiplying INT64_MAX / 2 by 100 would overflow. Its true share is a hair under one half, yet
  // 50% must be shown, not 49%.
  const Case cases[] = {{-1, 10, nullptr}, {11, 10, nullptr}, {0, 0, nullptr}, {5, -1, nullptr},
                        {INT64_MAX / 2, INT64_MAX, "] 50%"}, {INT64_MAX, INT64_MAX, "] 100%"}};
  for (const Case& c : cases) {
    double now = 0;
    std::ostringstream terminal;
    ProgressBar bar(terminal, true, [&] { return now; });
    // Past the first second, so that a bar which stays empty does so because of its counts and not
    // because it is too early.
    now = 2;
    bar.update(c.done, c.total);
    if (c.shown == nullptr)
      EXPECT_EQ(terminal.str(), "") << c.done << " of " << c.total;
    else
      EXPECT_NE(terminal.str().find(c.shown), std::string::npos) << c.done << " of " << c.total << ": " << terminal.str();
  }
}

}  // namespace
