// The transfer curve through a part's process entry, bit for bit.
#include <cmath>
#include <limits>

#include "tests/warpel/curve_rows.h"
#include "tests/warpel/warpel_fixture.h"

namespace {

using TransferCurveTest = WarpelTest;

// Each row gets its own sample, with offsets 1, 4, 7 and so on. Starting at 1 leaves room for the
// guard before the first row, and the step of 3 keeps the guards of neighbouring rows apart. The
// buffers must hold three samples per row.
TEST_F(TransferCurveTest, EveryRowOfTheCurveIsBitExact) {
  AudioPlugRecord* r = opened();
  ASSERT_EQ(r->process, streamingRoutine());
  int32_t offset = 1;
  for (const CurveRow& row : kCurveRows) {
    buffers[kCurve][offset] = row.curve;
    buffers[kSqueeze][offset] = row.squeeze;
    buffers[kInput][offset] = row.input;
    process(r, offset, 1);
    const float out = buffers[kOutput][offset];
    // kAnyNaN is a marker, not a pattern to match: the payload and sign of the NaN are left open.
    if (row.expected == kAnyNaN) {
      EXPECT_TRUE(std::isnan(out)) << row.shows << ": got " << out;
    } else {
      EXPECT_EQ(bitsOf(out), row.expected) << row.shows << ": got " << out;
    }
    EXPECT_EQ(buffers[kOutput][offset - 1], kGuard) << row.shows;
    EXPECT_EQ(buffers[kOutput][offset + 1], kGuard) << row.shows;
    offset += 3;
  }
  EXPECT_TRUE(host.take().empty()) << "shaping makes no host call";
}

// Both routines shape alike; the static one also counts towards sleep.
struct RoutineCase {
  const char* name;
  bool wakeStatic;
};
const RoutineCase kRoutines[] = {{"streaming", false}, {"static", true}};

class RangeTest : public WarpelTest {
 protected:
  // Moves the part to the wanted routine first: a status on Input while Wake holds 0 switches it
  // from streaming to static. The buffers are then reset, since both passes of a test's loop use
  // the same ones and the second would otherwise find the first one's output.
  AudioPlugRecord* openedFor(const RoutineCase& routine) {
    AudioPlugRecord* r = opened();
    if (routine.wakeStatic) {
      sendStatus(r, kInput, static_cast<int32_t>(PinStatus::Streaming));  // Wake holds 0
      EXPECT_EQ(r->process, staticRoutine());
    }
    // Zero squeeze, c = 0 everywhere but where a test says otherwise.
    buffers[kCurve].assign(kBufferLength, -0.5f);
    buffers[kSqueeze].assign(kBufferLength, -0.5f);
    fillOutput(kGuard);
    return r;
  }
  // Bits rather than floats, so that a wrong sign of zero shows up in the comparison.
  std::vector<uint32_t> outputBits(int32_t from, int32_t count) const {
    std::vector<uint32_t> out;
    for (int32_t i = from; i < from + count; ++i) out.push_back(bitsOf(buffers[kOutput][i]));
    return out;
  }
};

TEST_F(RangeTest, OnlyTheRangeIsWritten) {
  for (const RoutineCase& routine : kRoutines) {
    AudioPlugRecord* r = openedFor(routine);
    buffers[kInput].assign(kBufferLength, 0.25f);  // 0.4375 wherever it is shaped
    process(r, 100, 5);
    const uint32_t g = bitsOf(kGuard), y = 0x3EE00000;
    // Samples 100 to 104 are shaped; the slice from 97 to 107 adds three guards on each side.
    EXPECT_EQ(outputBits(97, 11), (std::vector<uint32_t>{g, g, g, y, y, y, y, y, g, g, g})) << routine.name;
    process(r, 0, 1);
    EXPECT_EQ(outputBits(0, 2), (std::vector<uint32_t>{y, g})) << routine.name << ": range at the buffer's start";
  }
}

TEST_F(RangeTest, AnEmptyOrNegativeRangeWritesNothing) {
  const int32_t counts[] = {0, -1, -1000, std::numeric_limits<int32_t>::min()};
  for (const RoutineCase& routine : kRoutines) {
    AudioPlugRecord* r = openedFor(routine);
    buffers[kInput].assign(kBufferLength, 0.25f);
    for (int32_t count : counts) {
      process(r, 50, count);
      // Checks the whole buffer, as a negative count could also write before sample 50. The guards
      // are not refilled between counts, so a stray write stays visible.
      EXPECT_EQ(outputBits(0, kBufferLength), std::vector<uint32_t>(kBufferLength, bitsOf(kGuard)))
          << routine.name << ", count " << count;
    }
  }
}

TEST_F(RangeTest, ControlsAreReadAtTheRangesFirstSampleOnly) {
  for (const RoutineCase& routine : kRoutines) {
    AudioPlugRecord* r = openedFor(routine);
    const int32_t at = 20;
    // s = 0.5, c = 0.5 at the first sample only; zero squeeze, c = 0 elsewhere.
    buffers[kCurve][at] = 0.0f;
    buffers[kSqueeze][at] = 0.0f;
    // At s = 0.5 the squeeze is 5.5d - 4.5 with d twice the input: 1.55, -4.5, -1.75 and 1, held
    // between -1 and 1.25. The third input tells the controls apart: it gives -0.5 here but 0.4375
    // under the zero squeeze stored at its own sample.
    const float inputs[] = {0.55f, 0.0f, 0.25f, 0.5f};
    for (int i = 0; i < 4; ++i) buffers[kInput][at + i] = inputs[i];

    process(r, at, 4);
    EXPECT_EQ(outputBits(at, 4), (std::vector<uint32_t>{0x3F200000, 0xBF000000, 0xBF000000, 0x3F000000}))
        << routine.name << ": 0.625, -0.5, -0.5, 0.5 under s = 0.5, c = 0.5";

    // The next call starts from the controls at its own first sample.
    process(r, at + 2, 2);
    // The input 0.25 now gives 0.4375 instead of -0.5, so nothing of the earlier controls is kept;
    // 0.5 gives 0.5 under both.
    EXPECT_EQ(outputBits(at + 2, 2), (std::vector<uint32_t>{0x3EE00000, 0x3F000000}))
        << routine.name << ": 0.4375, 0.5 under zero squeeze, c = 0";
  }
}

}  // namespace
