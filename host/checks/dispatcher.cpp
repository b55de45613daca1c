// Dispatcher codes, known and unknown, on both kinds of part.
#include <cstring>

#include "framework/abi/audio_ops.h"
#include "framework/abi/gui_ops.h"
#include "host/checks/checks.h"
#include "host/text/format.h"
#include "host/checks/workout.h"

namespace {
// Sends dispatcher codes to a loaded part and judges the answers and, where it matters, the state
// of the part's record. A typical check gets an opened instance from loadAndOpen, returns at once
// when that is null, makes its call through the session's host and hands the result to the
// context. Image serves the checks for codes that must have no effect: one is taken before the
// call and compared with a second taken after it. The pin and close checks make their parts
// themselves instead of using loadAndOpen. addDispatcherChecks at the end gives the functions
// their names and descriptions.
struct Image {
  uint32_t w[14];
  // Copies the first 56 bytes (14 words) of the live record, so later changes to the record do not
  // reach the image. The record must be at least that large.
  explicit Image(const AudioPlugRecord* r) { std::memcpy(w, r, sizeof w); }
  // Compares bits, not numbers: a float field holding NaN still equals its own copy, and a change
  // from 0 to -0 counts as a change.
  bool operator==(const Image& o) const { return std::memcmp(w, o.w, sizeof w) == 0; }
};

void unknownCodes(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  // Leaves out 2, 3, 6, 8, 12 and 13, which have checks of their own below. The last two values
  // have the top bit set and so print as negative numbers: 0xFFFFFFFF appears as "dispatcher op
  // -1".
  for (uint32_t op : {4u, 5u, 7u, 9u, 10u, 11u, 14u, 15u, 16u, 50u, 100u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    const Image before(instance->audio());
    // Index 3, value 7 and 1.0 are not zero, so a part that stored one of them in a zero field
    // would show up in the image comparison.
    const int32_t answer = s->host->audioDispatch(instance->audio(), static_cast<AudioOp>(op), 3, 7, nullptr, 1.0f);
    const std::string call = "dispatcher op " + formatInt(static_cast<int32_t>(op));
    c.expect(answer == 0, call + " answered " + formatInt(answer) + ", not 0");
    c.expect(before == Image(instance->audio()), call + " changed the record");
  }
}

void sampleRate(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  // The integer 12345 is there to tell the arguments apart: a part that took its rate from the
  // value instead of the float would end up with 12345, not 96000.
  const int32_t answer = s->host->audioDispatch(instance->audio(), AudioOp::SetSampleRate, 0, 12345, nullptr, 96000.0f);
  c.expect(answer == 0, "op 2 answered " + formatInt(answer) + ", not 0");
  // Compares bit patterns, so the float must arrive unrounded.
  c.expect(wordOf(instance->audio()->sampleRate) == wordOf(96000.0f),
           "after op 2 with 96000 the record's sampleRate is " + formatFloat(instance->audio()->sampleRate));
}

void blockSize(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  // Index and value differ on purpose: a part that stored the index would show 77 where 128 is
  // expected.
  const int32_t answer = s->host->audioDispatch(instance->audio(), AudioOp::SetBlockSize, 77, 128, nullptr, 0.0f);
  c.expect(answer == 0, "op 3 answered " + formatInt(answer) + ", not 0");
  c.expect(instance->audio()->blockSize == 128,
           "after op 3 with value 128 (index 77) the record's blockSize is " + formatInt(instance->audio()->blockSize));
}

void pinProperties(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  s->host->description();
  Instance instance(*s->host);
  if (!c.expect(instance.create(false), "makeModule(0, 1, ...) answered null")) return;
  // Signed, so that an empty list makes listed - 1 equal to -1 and not a huge unsigned number.
  const int listed = static_cast<int>(instance.listPins().size());
  // Both edges of the list and points well outside it. With 3 pins the indexes are -1, 0, 2, 3, 4,
  // 103 and -100, and 0 and 2 must answer 1. With no pins, all of them must answer 0.
  for (int32_t index : {-1, 0, listed - 1, listed, listed + 1, listed + 100, -100}) {
    PinProperties record;
    // A nonzero fill makes even a write of zeros visible when the record is compared with its
    // copy.
    std::memset(&record, 0xA5, sizeof record);
    PinProperties before = record;
    const int32_t answer = s->host->audioDispatch(instance.audio(), AudioOp::GetPinProperties, index, 0, &record, 0.0f);
    const std::string call = "op 6 for pin " + formatInt(index);
    c.expect(answer == 0 || answer == 1, call + " answered " + formatInt(answer) + ", not 0 or 1");
    c.expect(answer == (index >= 0 && index < listed ? 1 : 0),
             call + " answered " + formatInt(answer) + " for a list of " + formatInt(listed) + " pins");
    if (answer == 0) c.expect(std::memcmp(&record, &before, sizeof record) == 0, call + " answered 0 but wrote the record");
  }
}

void notifyDeliver(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  int marker = 0;
  // The first pair spells out the element type; the bare braces after it rely on that.
  for (auto [op, index] : {std::pair{AudioOp::Notify, -1}, {AudioOp::Notify, 0}, {AudioOp::Notify, 5},
                           {AudioOp::Deliver, 2}}) {
    const Image before(instance->audio());
    const int32_t answer = s->host->audioDispatch(instance->audio(), op, index, 9, &marker, 0.0f);
    const std::string call = "op " + formatInt(static_cast<int32_t>(op)) + " with index " + formatInt(index);
    c.expect(answer == 0, call + " answered " + formatInt(answer) + ", not 0");
    c.expect(before == Image(instance->audio()), call + " changed the record");
  }
}

void processFunctionInfo(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  const int32_t answer =
      s->host->audioDispatch(instance->audio(), AudioOp::GetProcessFunctionInfo, 0, 0, nullptr, 0.0f);
  if (answer == 0) return;  // the earlier framework does not answer it
  // The answer carries an address in 32 bits. Going through uint32_t keeps a high address from
  // being sign-extended where pointers are wider: -16 becomes 0xFFFFFFF0, with zeros above it.
  const auto* info = reinterpret_cast<const ProcessFunctionInfo*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
  // The function pointer is followed only after these fields match; otherwise the check ends here.
  if (!c.expect(info->tag == 1 && info->size == 16 && info->reserved == 0,
                "op 13 answered a record {" + formatInt(info->tag) + ", " + formatInt(info->size) + ", ..., " +
                    formatHex(info->reserved) + "}, not {1, 16, ..., 0}"))
    return;
  if (!c.expect(info->function != nullptr, "op 13 names no process function")) return;
  const ProcessFunction& pf = *info->function;
  c.expect(pf.routine == instance->audio()->process, "op 13 names a routine that is not the record's process");
  c.expect(pf.extra1 == 0 && pf.extra2 == 0 && pf.extra3 == 0, "the process function's extra words are not zero");
}

void guiCodes(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  if (instance->gui() == nullptr) return c.skip("the library has no GUI part");
  uint32_t window[16] = {320, 200};
  // Code 10 is missing from this list because it may also answer 1; it is asked separately below.
  for (uint32_t op : {3u, 4u, 5u, 7u, 8u, 9u, 11u, 12u, 13u, 100u, 0xFFFFFFFFu}) {
    const int32_t answer = s->host->guiDispatch(instance->gui(), static_cast<GuiOp>(op), 1, 0, window, 0.0f);
    c.expect(answer == 0, "gui op " + formatInt(static_cast<int32_t>(op)) + " answered " + formatInt(answer) + ", not 0");
  }
  const int32_t answer = s->host->guiDispatch(instance->gui(), GuiOp::Op10, 0, 0, nullptr, 0.0f);
  c.expect(answer == 0 || answer == 1, "gui op 10 answered " + formatInt(answer) + ", not 0 or 1");
}

void closeAnswers(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  // Made without an Instance around it, so that the Close below is this check's own call and its
  // answer can be seen. The record is not touched after that.
  auto* audio = static_cast<AudioPlugRecord*>(s->host->makeModule(0, 1, ModuleHost::callback(), 0));
  if (!c.expect(audio != nullptr, "makeModule(0, 1, ...) answered null")) return;
  const int32_t answer = s->host->audioDispatch(audio, AudioOp::Close, 0, 0, nullptr, 0.0f);
  c.expect(answer == 1, "closing an audio part answered " + formatInt(answer) + ", not 1");
  auto* gui = static_cast<GuiPlugRecord*>(s->host->makeModule(0, 2, ModuleHost::callback(), 0));
  // A module without a GUI part is no failure: the check ends with the audio result alone.
  if (gui == nullptr) return;
  const int32_t guiAnswer = s->host->guiDispatch(gui, GuiOp::Close, 0, 0, nullptr, 0.0f);
  c.expect(guiAnswer == 1, "closing a GUI part answered " + formatInt(guiAnswer) + ", not 1");
}
}  // namespace

void addDispatcherChecks(std::vector<Check>& checks) {
  checks.push_back({"dispatcher.unknown-codes", "codes the audio dispatcher does not know answer 0 and change nothing", unknownCodes});
  checks.push_back({"dispatcher.sample-rate", "op 2 stores its float argument in the record", sampleRate});
  checks.push_back({"dispatcher.block-size", "op 3 stores its value argument in the record", blockSize});
  checks.push_back({"dispatcher.pin-properties", "op 6 answers 1 inside the pin list, 0 outside it, and then writes nothing", pinProperties});
  checks.push_back({"dispatcher.notify-deliver", "ops 8 and 12 answer 0 and leave the record alone", notifyDeliver});
  checks.push_back({"dispatcher.process-function-info", "op 13 answers 0 or {1, 16, the current process function, 0}", processFunctionInfo});
  checks.push_back({"dispatcher.gui-codes", "the GUI dispatcher answers 0 to codes without an answer, 0 or 1 to op 10", guiCodes});
  checks.push_back({"dispatcher.close", "closing a part answers 1", closeAnswers});
}
