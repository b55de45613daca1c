// The plug records' byte images, and what makeModule makes and refuses.
#include <cstring>

#include <fmt/format.h>

#include "framework/abi/audio_ops.h"
#include "framework/abi/gui_ops.h"
#include "host/checks/checks.h"
#include "host/text/format.h"
#include "host/checks/twins.h"
#include "host/checks/workout.h"

namespace {
constexpr uint32_t kCookie = 0x600DF00D;

// Works on the raw record rather than through an Instance, so that the words are seen as
// makeModule left them, before any setup or open writes to them. Nothing else owns this record, so
// it is closed by hand at the end.
void audioImage(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  auto* r = static_cast<AudioPlugRecord*>(s->host->makeModule(0, 1, ModuleHost::callback(), kCookie));
  if (!c.expect(r != nullptr, "makeModule(0, 1, ...) answered null")) return;
  // 14 words are 56 bytes, which takes in offsets 0 to 52. Copying them out lets each be read as a
  // bit pattern whatever the field's type.
  uint32_t w[14];
  std::memcpy(w, r, sizeof w);
  // Offsets are in bytes and must be multiples of 4: offset 48 reads w[12].
  auto word = [&](int offset, uint32_t want, const char* field) {
    c.expect(w[offset / 4] == want, fmt::format("{} (offset {}) is {}, not {}", field, offset,
                                                audioRecordWord(offset, w[offset / 4]), audioRecordWord(offset, want)));
  };
  word(4, 1, "version");
  word(8, kCookie, "hostCookie");
  word(16, 0, "the word");
  for (int offset = 32; offset < 48; offset += 4) word(offset, 0, "the word");
  word(48, wordOf(44100.0f), "sampleRate");
  word(52, 1024, "blockSize");
  // The values of these depend on where the library lies, so only null can be told as wrong.
  for (auto [offset, field] : {std::pair{12, "object"}, {20, "dispatcher"}, {24, "process"}, {28, "event"}})
    c.expect(w[offset / 4] != 0, fmt::format("{} (offset {}) is null", field, offset));
  // Reached even when a word above was wrong, since those checks do not return. Without a
  // dispatcher there is no entry to call.
  if (r->dispatcher != nullptr) s->host->audioDispatch(r, AudioOp::Close, 0, 0, nullptr, 0.0f);
}

void guiImage(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  auto* r = static_cast<GuiPlugRecord*>(s->host->makeModule(0, 2, ModuleHost::callback(), kCookie));
  // Unlike the audio part, a GUI part is optional: null here is a skip, not a failure.
  if (r == nullptr) return c.skip("the library has no GUI part");
  uint32_t w[10];
  std::memcpy(w, r, sizeof w);
  // The version as a number, the rest bit patterns.
  auto text = [](int offset, uint32_t v) { return offset == 4 ? formatInt(static_cast<int32_t>(v)) : formatHex(v); };
  auto word = [&](int offset, uint32_t want, const char* field) {
    c.expect(w[offset / 4] == want,
             fmt::format("{} (offset {}) is {}, not {}", field, offset, text(offset, w[offset / 4]), text(offset, want)));
  };
  word(0, kGuiPlugMagic, "magic");
  word(4, 1, "version");
  word(12, kCookie, "hostCookie");
  // Offsets 20 to 36, five words up to the end of the 40 bytes copied.
  for (int offset = 20; offset < 40; offset += 4) word(offset, 0, "the reserved word");
  c.expect(w[2] != 0, "dispatcher (offset 8) is null");
  c.expect(w[4] != 0, "object (offset 16) is null");
  if (r->dispatcher != nullptr) s->host->guiDispatch(r, GuiOp::Close, 0, 0, nullptr, 0.0f);
}

void refused(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  // The first three pairs put a wrong index with a kind that index 0 may answer; the others put
  // index 0 with an unknown kind. One side is wrong at a time, so an answer shows which argument
  // went unchecked.
  for (auto [index, kind] : {std::pair{1, 1}, {-1, 1}, {1, 2}, {0, 0}, {0, 3}, {0, -1}, {0, 100}}) {
    void* r = s->host->makeModule(index, kind, ModuleHost::callback(), kCookie);
    c.expect(r == nullptr, fmt::format("makeModule({}, {}, ...) answered {}, not null", index, kind, Hex{wordOf(r)}));
  }
}

void distinct(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  // Both must be alive together: were the first closed before the second is made, its memory could
  // be used again and equal addresses would prove nothing.
  Instance a(*s->host), b(*s->host);
  if (!c.expect(a.create() && b.create(), "makeModule(0, 1, ...) answered null")) return;
  c.expect(a.audio() != b.audio(), "two makeModule calls answered the same record");
  c.expect(a.audio()->object != b.audio()->object, "two audio parts share one object");
  // The GUI comparisons need a GUI part on both sides; a library without one passes on its audio
  // parts alone.
  if (a.gui() != nullptr && b.gui() != nullptr) {
    c.expect(a.gui() != b.gui(), "two GUI parts share one record");
    c.expect(a.gui()->object != a.audio()->object && a.gui()->object != b.gui()->object,
             "a GUI part's object is not its own");
  }
}

void nullCallback(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  s->host->description();
  Instance alone(*s->host), hosted(*s->host);
  if (!c.expect(alone.create(false, true), "makeModule(0, 1, null, ...) answered null")) return;
  if (!c.expect(hosted.create(false), "makeModule(0, 1, ...) answered null")) return;
  // Both go through the same calls in the same order, so that the callback is the one thing that
  // differs when their records are compared.
  for (Instance* i : {&alone, &hosted}) {
    i->setup();
    i->open();
  }
  // Without a callback the record ends up as with one: routine changes are stored, not told.
  const std::string difference = recordDifference(*alone.audio(), *hosted.audio());
  if (!c.expect(difference.empty(), "opened without a callback, " + difference)) return;
  // Only the part without a callback runs on: the hosted one served as the pattern for the record.
  streamBlocks(alone, 2);
  settle(alone, 2);
}
}  // namespace

// The catalogue puts the category before each name, as in "records.refused". The full name also
// feeds the check's seed, so renaming an entry changes its inputs.
CheckTable recordChecks() {
  return {Category::Records,
          {
              {"audio-image", "a new audio record reads version 1, the cookie, the entries, zero words, 44100 and 1024", audioImage},
              {"gui-image", "a new GUI record reads its magic, version 1, the entry, the cookie, the object and zeros", guiImage},
              {"refused", "makeModule answers null for other module indices and unknown part kinds", refused},
              {"distinct", "every makeModule call makes a part of its own", distinct},
              {"null-callback", "an audio part made without a callback opens, runs and closes", nullCallback},
          }};
}
