/*
 * Drives a part and its twin through the same blocks and finds the first thing a host could tell
 * apart. Status changes queue in a TwinRun until its next block, where the part takes them and the
 * twin hears those it is not spared; both then process the same ranges, and the first output
 * sample that differs is recorded. The twin's inputs are read from the part's buffers, so the part
 * goes first in each step. A judged block ends with texts, status reports, sleep requests and the
 * audio record set against each other.
 */
#include "host/checks/twins.h"

#include <cstring>

#include "host/hosting/rng.h"
#include "host/text/format.h"

namespace {
// Entry i names the word at byte 4 * i: sampleRate, entry 12, lies at offset 48. A null entry is a
// word recordDifference skips.
const char* const kRecordWords[] = {"magic",      "version",    nullptr,      nullptr,      "word 16",
                                    "dispatcher", "process",    "event",      "word 32",    "word 36",
                                    "word 40",    "word 44",    "sampleRate", "blockSize"};

// `from` must not exceed the size; callers pass a size they took earlier from the same list.
template <class T>
std::vector<T> since(const std::vector<T>& all, size_t from) {
  return std::vector<T>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}
}  // namespace

Twin::Twin(CheckContext& context, const InstanceSetup& setup, bool open) : load_(context) {
  if (Session* s = load_.session()) twin_ = open ? openInstance(context, *s, setup) : createInstance(context, *s, setup);
}

std::string audioRecordWord(int offset, uint32_t word) {
  if (offset == 4 || offset == 52) return formatInt(static_cast<int32_t>(word));  // version, blockSize
  if (offset == 48) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return formatFloat(f);
  }
  return formatHex(word);
}

float sameInput(uint64_t seed, int pin, int32_t clock) {
  const uint32_t at = static_cast<uint32_t>(clock);
  const uint64_t h = mixBits(seed * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(static_cast<uint32_t>(pin)) << 32 ^ at);
  // A magnitude in 0.05 ... 1, away from zero, so that every sign is a clear one.
  const float magnitude = 0.05f + 0.95f * static_cast<float>(h >> 40) / static_cast<float>(1u << 24);
  // Clocks 0 to 1499 give negative samples, 1500 to 2999 positive ones, and 3000 is negative
  // again.
  return (at / kSignSpan) % 2 == 1 ? magnitude : -magnitude;
}

void giveSameInputs(Instance& instance, uint64_t seed) {
  instance.streamingSample = [&instance, seed](int pin, int sample) {
    return sameInput(seed, pin, static_cast<int32_t>(static_cast<uint32_t>(instance.blockStart()) + static_cast<uint32_t>(sample)));
  };
}

std::string recordDifference(const AudioPlugRecord& a, const AudioPlugRecord& b, bool withProcess, uint32_t codeShift) {
  uint32_t wa[14], wb[14];
  std::memcpy(wa, &a, sizeof wa);
  std::memcpy(wb, &b, sizeof wb);
  // With a shift of 0x50000, an entry at 0x10051000 in b is compared as 0x10001000. Unsigned
  // wrapping keeps the subtraction right when b's load lies below a's.
  for (int entry : {5, 6, 7})  // dispatcher, process, event; null is null in every load
    if (wb[entry] != 0) wb[entry] -= codeShift;
  for (int i = 0; i < 14; ++i) {
    if (kRecordWords[i] == nullptr || (!withProcess && i == 6) || wa[i] == wb[i]) continue;
    return std::string("the record's ") + kRecordWords[i] + " reads " + audioRecordWord(4 * i, wa[i]) + ", not " +
           audioRecordWord(4 * i, wb[i]);
  }
  return "";
}

TwinRun::TwinRun(Instance& part, Instance& twin, Spared spared, uint64_t seed)
    : part_(part), twin_(twin), spared_(spared) {
  giveSameInputs(part_, seed);
  // Read at the moment the twin streams, so the part must already be in the same block. The
  // function holds this run, which must outlive the twin's use of it.
  twin_.streamingSample = [this](int pin, int sample) { return part_.pins()[static_cast<size_t>(pin)].input[static_cast<size_t>(sample)]; };
  for (std::vector<float>& held : held_) held.assign(part_.pins().size(), sentinel());
}

// Subtracting unsigned keeps the count right across a wrapped clock: from 2147483600 to
// -2147483596 is 100.
int32_t TwinRun::sample() const {
  return static_cast<int32_t>(static_cast<uint32_t>(part_.clock()) - static_cast<uint32_t>(firstClock_));
}

void TwinRun::setStatus(int pin, PinStatus status, float staticValue) { changes_.emplace_back(pin, status, staticValue); }

void TwinRun::runBlock() {
  part_.beginBlock();
  if (!started_) firstClock_ = part_.blockStart();
  started_ = true;
  for (const auto& [pin, status, value] : changes_) part_.setStatus(pin, status, value);
  twin_.beginBlock();
  for (const auto& [pin, status, value] : changes_) {
    // A twin spared the statuses hears only that its inputs stream.
    const bool told = !spared_.statuses || (status == PinStatus::Streaming && twin_.pins()[static_cast<size_t>(pin)].status != PinStatus::Streaming);
    if (told) twin_.setStatus(pin, spared_.statuses ? PinStatus::Streaming : status, value);
  }
  changes_.clear();
  const Ranges whole{{0, part_.blockSize()}};
  for (const auto& [offset, count] : ranges.empty() ? whole : ranges) {
    // Only a call that takes the part from awake to asleep is noted; ranges passed while it sleeps
    // leave sleptAt_ and streamingAtSleep_ as they were.
    const bool wasAsleep = part_.asleep();
    const bool partRan = part_.process(offset, count);
    if (!wasAsleep && part_.asleep()) {
      sleptAt_ = sample();
      streamingAtSleep_.clear();
      for (int pin : audioInputs(part_))
        if (part_.pins()[static_cast<size_t>(pin)].status == PinStatus::Streaming) streamingAtSleep_.push_back(pin);
    }
    const bool twinRan = twin_.process(offset, count, spared_.sleep);
    if (judging && !difference_) compare(offset, count, partRan, twinRan);
    // Kept in unjudged blocks too, so that a later judged one knows what a side that is not called
    // last wrote. A range of no samples is left out: at offset 0 it would read index -1.
    Instance* both[2] = {&part_, &twin_};
    const bool ran[2] = {partRan, twinRan};
    for (int i = 0; i < 2; ++i)
      for (size_t p = 0; p < both[i]->pins().size() && count > 0; ++p)
        if (ran[i] && both[i]->pins()[p].audio && both[i]->pins()[p].output)
          held_[i][p] = both[i]->pins()[p].data()[offset + count - 1];
  }
}

// Pins go in order, each searched over the whole range, so a difference at pin 2 sample 40 is
// recorded before one at pin 3 sample 5.
void TwinRun::compare(int32_t offset, int32_t count, bool partRan, bool twinRan) {
  if (!partRan && !twinRan) return;
  for (size_t p = 0; p < part_.pins().size() && p < twin_.pins().size(); ++p) {
    HostPin& a = part_.pins()[p];
    HostPin& b = twin_.pins()[p];
    if (!a.audio || !a.output || !b.audio) continue;
    for (int32_t i = offset; i < offset + count; ++i) {
      const float x = partRan ? a.data()[i] : held_[0][p];
      const float y = twinRan ? b.data()[i] : held_[1][p];
      // Compared as bits: 0.0 and -0.0 differ, and a NaN matches the same NaN.
      if (wordOf(x) == wordOf(y)) continue;
      difference_.pin = static_cast<int>(p);
      difference_.inBlock = i;
      difference_.sample = static_cast<int32_t>(static_cast<uint32_t>(part_.blockStart()) + static_cast<uint32_t>(i) -
                                                static_cast<uint32_t>(firstClock_));
      difference_.part = x;
      difference_.twin = y;
      difference_.asleep = !partRan;
      difference_.sleptAt = sleptAt_;
      difference_.streaming = streamingAtSleep_;
      return;
    }
  }
}

std::string twinDifference(TwinRun& run) {
  Instance* both[2] = {&run.part(), &run.twin()};
  size_t texts[2], reports[2];
  int sleeps[2];
  // These lists and counts cover more than the judged block; their values before it mark where its
  // own share begins.
  for (int i = 0; i < 2; ++i) {
    texts[i] = both[i]->textsSent().size();
    reports[i] = both[i]->statusReports().size();
    sleeps[i] = both[i]->sleepRequests();
  }
  run.judging = true;
  run.block();
  const std::string as = run.spared().as;
  // The run keeps its first difference for good, so one found in an earlier judged block is
  // reported here too.
  if (const TwinDifference& d = run.difference())
    return run.part().pinLabel(d.pin) + " sample " + formatInt(d.inBlock) + " is " + formatFloat(d.part) + ", not " +
           formatFloat(d.twin) + " as from " + as;
  const std::vector<std::string> sentA = since(run.part().textsSent(), texts[0]);
  const std::vector<std::string> sentB = since(run.twin().textsSent(), texts[1]);
  if (sentA != sentB)
    return "it sent " + formatInt(static_cast<int64_t>(sentA.size())) + " texts in a block where " + as + " sent " +
           formatInt(static_cast<int64_t>(sentB.size()));
  if (since(run.part().statusReports(), reports[0]) != since(run.twin().statusReports(), reports[1]))
    return "its output status reports differ from those of " + as;
  if (run.part().sleepRequests() - sleeps[0] != run.twin().sleepRequests() - sleeps[1])
    return "its sleep requests differ from those of " + as;
  // makeEntry lies at the same place in each load, so the distance between the two is how far
  // apart the loads are.
  const uint32_t shift = wordOf(run.twin().host().makeEntry()) - wordOf(run.part().host().makeEntry());
  return recordDifference(*run.part().audio(), *run.twin().audio(), true, shift);
}

std::string twinDifference(Instance& changed, Instance& untouched, uint64_t seed) {
  TwinRun run(changed, untouched, {"a part that was spared it"}, seed);
  run.streamAll();
  return twinDifference(run);
}
