// Dispatcher codes, known and unknown, on both kinds of part.
#include <cstring>

#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/checks/workout.h"
#include "host/hosting/op_names.h"
#include "host/hosting/pin_names.h"
#include "host/text/format.h"

namespace {
// Checks what the audio and GUI dispatchers answer and which calls may alter the part's record.
// Codes that must do nothing go through expectQuiet, which wraps the call between two Images of
// the record; codes with a result are called directly and their effect is read back from the
// record or from the memory they were given. Failure texts are built with fmt, which prints the op
// codes themselves, so a message follows the code that was sent. dispatcherChecks returns the
// whole set as one table under the Dispatcher category.
struct Image {
  uint32_t w[14];
  // Takes 56 bytes by value. Two images are needed for a comparison, since the record itself goes
  // on changing in place.
  explicit Image(const AudioPlugRecord* r) { std::memcpy(w, r, sizeof w); }
  bool operator==(const Image& o) const { return std::memcmp(w, o.w, sizeof w) == 0; }
};

// A code that must answer 0 and leave the record as it was.
void expectQuiet(CheckContext& c, Session& s, Instance& instance, const std::string& call, AudioOp op, int32_t index,
                 int32_t value, void* pointer, float f) {
  // Must come before the dispatch, or a change made by the call would already be in the reference.
  // Answer and record are then judged separately, so a part that answers 5 and also writes gets
  // both findings.
  const Image before(instance.audio());
  const int32_t answer = s.host->audioDispatch(instance.audio(), op, index, value, pointer, f);
  c.expect(answer == 0, fmt::format("{} answered {}, not 0", call, answer));
  c.expect(before == Image(instance.audio()), call + " changed the record");
}

void unknownCodes(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  // The unsigned literals allow codes above the int32_t range, such as 0x80000000, to be written
  // without a narrowing error. Codes with a check of their own, such as 6 and 13, are not in the
  // list.
  for (uint32_t code : {4u, 5u, 7u, 9u, 10u, 11u, 14u, 15u, 16u, 50u, 100u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    const auto op = static_cast<AudioOp>(code);
    // The label comes from formatting the code, and the index, value and float are nonzero so that
    // storing them is likely to show in the record.
    expectQuiet(c, *s, *instance, fmt::format("{}", op), op, 3, 7, nullptr, 1.0f);
  }
}

void sampleRate(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  // Two candidates for the rate are passed, 12345 as the integer and 96000 as the float; the
  // record shows which one the part took.
  const int32_t answer = s->host->audioDispatch(instance->audio(), AudioOp::SetSampleRate, 0, 12345, nullptr, 96000.0f);
  c.expect(answer == 0, fmt::format("{} answered {}, not 0", AudioOp::SetSampleRate, answer));
  c.expect(wordOf(instance->audio()->sampleRate) == wordOf(96000.0f),
           fmt::format("after {} with 96000 the record's sampleRate is {}", AudioOp::SetSampleRate,
                       formatFloat(instance->audio()->sampleRate)));
}

void blockSize(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  // The size travels in the value argument. Index 77 is a decoy that would be found in blockSize
  // if the part read the wrong one.
  const int32_t answer = s->host->audioDispatch(instance->audio(), AudioOp::SetBlockSize, 77, 128, nullptr, 0.0f);
  c.expect(answer == 0, fmt::format("{} answered {}, not 0", AudioOp::SetBlockSize, answer));
  c.expect(instance->audio()->blockSize == 128,
           fmt::format("after {} with value 128 (index 77) the record's blockSize is {}", AudioOp::SetBlockSize,
                       instance->audio()->blockSize));
}

void pinProperties(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  s->host->description();
  Instance instance(*s->host);
  if (!c.expect(instance.create(false), "makeModule(0, 1, ...) answered null")) return;
  // The expected answers below all derive from this count, so the pin list is the measure and the
  // dispatcher is what gets tested against it.
  const int listed = static_cast<int>(instance.listPins().size());
  const std::vector<std::string> names = listedNames(instance.listPins());
  // For 2 pins this asks for -1, 0, 1, 2, 3, 102 and -100, where 0 and 1 must answer 1. A list of
  // one pin asks for index 0 twice, which does no harm.
  for (int32_t index : {-1, 0, listed - 1, listed, listed + 1, listed + 100, -100}) {
    // A new record for each index, so what one call wrote cannot be mistaken for the work of the
    // next.
    GuardedRecord<PinProperties> record;
    // The size is that of PinProperties and not of the variable, which is a wrapper around it.
    std::memset(record.get(), 0xA5, sizeof(PinProperties));
    const PinProperties before = *record.get();
    const int32_t answer =
        s->host->audioDispatch(instance.audio(), AudioOp::GetPinProperties, index, 0, record.get(), 0.0f);
    const std::string call = pinPropertiesCall(names, index);
    c.expect(answer == 0 || answer == 1, fmt::format("{} answered {}, not 0 or 1", call, answer));
    // Stricter than the test before it: an answer of 1 for index -1 passes there and fails here,
    // and an answer of 2 fails both.
    c.expect(answer == (index >= 0 && index < listed ? 1 : 0),
             fmt::format("{} answered {} for a list of {} pins", call, answer, listed));
    if (answer == 0)
      c.expect(std::memcmp(record.get(), &before, sizeof before) == 0, call + " answered 0 but wrote the record");
    // Runs whatever the answer was, because a record can be damaged by a successful call too. An
    // empty text means there is nothing to report.
    const std::string fault = pinRecordFault(call, record);
    c.expect(fault.empty(), fault);
  }
}

void notifyDeliver(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  // Gives the part a real address instead of null. Its contents are not examined afterwards.
  int marker = 0;
  for (auto [op, index] : {std::pair{AudioOp::Notify, -1}, {AudioOp::Notify, 0}, {AudioOp::Notify, 5},
                           {AudioOp::Deliver, 2}}) {
    expectQuiet(c, *s, *instance, fmt::format("{} with index {}", op, index), op, index, 9, &marker, 0.0f);
  }
}

void processFunctionInfo(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  const int32_t answer =
      s->host->audioDispatch(instance->audio(), AudioOp::GetProcessFunctionInfo, 0, 0, nullptr, 0.0f);
  if (answer == 0) return;  // the earlier framework does not answer it
  // The conversion to unsigned has to come first: widening a negative int32_t directly would fill
  // the upper half of a 64-bit address with ones.
  const auto* info = reinterpret_cast<const ProcessFunctionInfo*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
  // Doubled braces print as single ones, so a tag of 2 reads "answered a record {2, 16, ..., 0},
  // not {1, 16, ..., 0}". A mismatch ends the check before the function pointer is used.
  if (!c.expect(info->tag == 1 && info->size == 16 && info->reserved == 0,
                fmt::format("{} answered a record {{{}, {}, ..., {}}}, not {{1, 16, ..., 0}}",
                            AudioOp::GetProcessFunctionInfo, info->tag, info->size, info->reserved)))
    return;
  if (!c.expect(info->function != nullptr, fmt::format("{} names no process function", AudioOp::GetProcessFunctionInfo)))
    return;
  const ProcessFunction& pf = *info->function;
  // Compared with the routine the record holds at this moment, not with one remembered from
  // earlier.
  c.expect(pf.routine == instance->audio()->process,
           fmt::format("{} names a routine that is not the record's process", AudioOp::GetProcessFunctionInfo));
  c.expect(pf.extra1 == 0 && pf.extra2 == 0 && pf.extra3 == 0, "the process function's extra words are not zero");
}

void guiCodes(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  if (instance->gui() == nullptr) return c.skip("the library has no GUI part");
  // The first two words are 320 and 200 and the other 14 are zero. The same array goes to all the
  // codes in the loop.
  uint32_t window[16] = {320, 200};
  for (uint32_t op : {3u, 4u, 5u, 7u, 8u, 9u, 11u, 12u, 13u, 100u, 0xFFFFFFFFu}) {
    const int32_t answer = s->host->guiDispatch(instance->gui(), static_cast<GuiOp>(op), 1, 0, window, 0.0f);
    c.expect(answer == 0, fmt::format("{} answered {}, not 0", static_cast<GuiOp>(op), answer));
  }
  // Kept out of the loop because two answers are allowed here, where the codes above must answer
  // 0.
  const int32_t answer = s->host->guiDispatch(instance->gui(), GuiOp::Unnamed10, 0, 0, nullptr, 0.0f);
  c.expect(answer == 0 || answer == 1, fmt::format("{} answered {}, not 0 or 1", GuiOp::Unnamed10, answer));
}

void closeAnswers(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  auto* audio = static_cast<AudioPlugRecord*>(s->host->makeModule(0, 1, ModuleHost::callback(), 0));
  if (!c.expect(audio != nullptr, "makeModule(0, 1, ...) answered null")) return;
  // Ends the life of a part that no Instance manages; audio must not be used after this line.
  const int32_t answer = s->host->audioDispatch(audio, AudioOp::Close, 0, 0, nullptr, 0.0f);
  c.expect(answer == 1, fmt::format("closing an audio part answered {}, not 1", answer));
  auto* gui = static_cast<GuiPlugRecord*>(s->host->makeModule(0, 2, ModuleHost::callback(), 0));
  // Having no GUI part is allowed, so this returns without a finding.
  if (gui == nullptr) return;
  const int32_t guiAnswer = s->host->guiDispatch(gui, GuiOp::Close, 0, 0, nullptr, 0.0f);
  c.expect(guiAnswer == 1, fmt::format("closing a GUI part answered {}, not 1", guiAnswer));
}
}  // namespace

CheckTable dispatcherChecks() {
  return {Category::Dispatcher,
          {
              {"unknown-codes", "codes the audio dispatcher does not know answer 0 and change nothing", unknownCodes},
              {"sample-rate", "SetSampleRate stores its float argument in the record", sampleRate},
              {"block-size", "SetBlockSize stores its value argument in the record", blockSize},
              {"pin-properties", "GetPinProperties answers 1 inside the pin list, 0 outside it, and then writes nothing", pinProperties},
              {"notify-deliver", "Notify and Deliver answer 0 and leave the record alone", notifyDeliver},
              {"process-function-info", "GetProcessFunctionInfo answers 0 or {1, 16, the current process function, 0}", processFunctionInfo},
              {"gui-codes", "the GUI dispatcher answers 0 to codes without an answer, 0 or 1 to Unnamed10", guiCodes},
              {"close", "closing a part answers 1", closeAnswers},
          }};
}
