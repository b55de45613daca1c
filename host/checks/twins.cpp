/*
 * Tells whether two instances can be told apart by one streamed block. twinDifference gives both
 * the same computed input, notes how long each one's logs already are, streams a block through
 * each, then compares samples, texts, status reports, sleep requests and last the audio record
 * through recordDifference. The first mismatch ends the comparison and comes back as a sentence;
 * an empty string means none was found. The notes must be taken before the block, as the two may
 * have different pasts.
 */
#include "host/checks/twins.h"

#include <cstring>

#include "host/checks/workout.h"
#include "host/text/format.h"

namespace {
// Indexed by byte offset / 4, so entry 12 names offset 48. A null entry is a word recordDifference
// leaves out; the order must follow the record's layout.
const char* const kRecordWords[] = {"magic",      "version",    nullptr,      nullptr,      "word 16",
                                    "dispatcher", "process",    "event",      "word 32",    "word 36",
                                    "word 40",    "word 44",    "sampleRate", "blockSize"};
}  // namespace

std::string audioRecordWord(int offset, uint32_t word) {
  if (offset == 4 || offset == 52) return formatInt(static_cast<int32_t>(word));  // version, blockSize
  // The bits are copied, not the number converted: word 0x472C4400 is the float 44100.
  if (offset == 48) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return formatFloat(f);
  }
  return formatHex(word);
}

void giveSameInputs(Instance& instance) {
  instance.streamingSample = [](int pin, int sample) {
    // Unsigned products wrap without harm, and h % 2001 lies in 0..2000, so samples stay within
    // -1..1. Pin 0, sample 1: 40503 % 2001 = 483, which gives -0.517.
    const uint32_t h = (static_cast<uint32_t>(pin) * 2654435761u) ^ (static_cast<uint32_t>(sample) * 40503u);
    return static_cast<float>(h % 2001u) / 1000.0f - 1.0f;
  };
}

std::string recordDifference(const AudioPlugRecord& a, const AudioPlugRecord& b, bool withProcess) {
  uint32_t wa[14], wb[14];
  std::memcpy(wa, &a, sizeof wa);
  std::memcpy(wb, &b, sizeof wb);
  for (int i = 0; i < 14; ++i) {
    // Word 6 is the process entry, left out when the caller expects the two to differ there.
    if (kRecordWords[i] == nullptr || (!withProcess && i == 6) || wa[i] == wb[i]) continue;
    return std::string("the record's ") + kRecordWords[i] + " reads " + audioRecordWord(4 * i, wa[i]) + ", not " +
           audioRecordWord(4 * i, wb[i]);
  }
  return "";
}

std::string twinDifference(Instance& changed, Instance& untouched) {
  Instance* both[2] = {&changed, &untouched};
  size_t texts[2], reports[2];
  int sleeps[2];
  for (int i = 0; i < 2; ++i) {
    giveSameInputs(*both[i]);
    texts[i] = both[i]->textsSent().size();
    reports[i] = both[i]->statusReports().size();
    sleeps[i] = both[i]->sleepRequests();
    streamBlocks(*both[i], 1);
  }
  std::vector<std::pair<int, int>> statusA(changed.statusReports().begin() + static_cast<std::ptrdiff_t>(reports[0]),
                                           changed.statusReports().end());
  std::vector<std::pair<int, int>> statusB(untouched.statusReports().begin() + static_cast<std::ptrdiff_t>(reports[1]),
                                           untouched.statusReports().end());
  for (size_t p = 0; p < changed.pins().size() && p < untouched.pins().size(); ++p) {
    HostPin& a = changed.pins()[p];
    HostPin& b = untouched.pins()[p];
    // A pin is compared only where both instances have it as audio and the changed one has it as
    // an output.
    if (!a.audio || !a.output || !b.audio) continue;
    for (int i = 0; i < changed.blockSize(); ++i)
      if (wordOf(a.data()[i]) != wordOf(b.data()[i]))
        return changed.pinLabel(static_cast<int>(p)) + " sample " + formatInt(i) + " is " +
               formatFloat(a.data()[i]) + ", not " + formatFloat(b.data()[i]) + " as from a part that was spared it";
  }
  const std::vector<std::string> sentA(changed.textsSent().begin() + static_cast<std::ptrdiff_t>(texts[0]),
                                       changed.textsSent().end());
  const std::vector<std::string> sentB(untouched.textsSent().begin() + static_cast<std::ptrdiff_t>(texts[1]),
                                       untouched.textsSent().end());
  // Order and wording count as well as number, so the two counts in this message can be equal.
  if (sentA != sentB) return "it sent " + formatInt(static_cast<int64_t>(sentA.size())) + " texts in a block where a part that was spared it sent " + formatInt(static_cast<int64_t>(sentB.size()));
  if (statusA != statusB) return "its output status reports differ from those of a part that was spared it";
  // sleepRequests() is a running count, so only the growth is compared: 3 to 4 matches 0 to 1.
  if (changed.sleepRequests() - sleeps[0] != untouched.sleepRequests() - sleeps[1])
    return "its sleep requests differ from those of a part that was spared it";
  return recordDifference(*changed.audio(), *untouched.audio());
}
