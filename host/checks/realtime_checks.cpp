// What the library calls into the C runtime and the system, seen through its
// own import table: on the audio path nothing that allocates, frees, locks,
// sleeps, does file or console input and output or starts a thread (an audio
// thread that blocks glitches); and no heap kept for good by each instance.
#include <fmt/format.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/checks/checks.h"
#include "host/checks/workout.h"
#include "host/hosting/audio_path_log.h"
#include "host/loading/import_hooks.h"
#include "host/text/format.h"

namespace {
// Findings spelled out; the rest are counted.
constexpr size_t kShown = 4;

std::string times(int64_t n) { return n == 1 ? "once" : n == 2 ? "twice" : fmt::format("{} times", n); }

std::string bytesOf(const AudioPathLog::Use& use) {
  if (use.leastBytes < 0) return "";
  if (use.leastBytes == use.mostBytes) return fmt::format(" ({})", plural(use.leastBytes, "byte"));
  return fmt::format(" ({} to {} bytes)", formatInt(use.leastBytes), formatInt(use.mostBytes));
}

// "process called malloc once per call in 12 of 12 calls (24 bytes)".
std::string describe(const AudioPathLog& log, const AudioPathLog::Use& use) {
  const int64_t calls = log.callsOf(use.entry);
  const std::string often = use.times == use.callsWithIt ? "once per call" : times(use.times);
  return fmt::format("{} called {} {} in {} of {}{}", use.entry, use.function, often, formatInt(use.callsWithIt),
                     plural(calls, "call"), bytesOf(use));
}

// The library's hooks in place, or the check skipped.
bool hook(CheckContext& c, Session& session, ImportHooks& hooks) {
  if (const std::string why = hooks.install(session.library); !why.empty()) {
    c.skip("its import table cannot be read: " + why);
    return false;
  }
  return true;
}

// Streaming, static inputs and sleep, a one-off change, streaming again, with
// the sample rate and block size given again on the way, as a host does when
// the user changes them.
void exercise(Session& session, Instance& instance) {
  runWorkout(instance);
  session.host->audioDispatch(instance.audio(), AudioOp::SetSampleRate, 0, 0, nullptr, 44100.0f);
  session.host->audioDispatch(instance.audio(), AudioOp::SetBlockSize, 0, instance.blockSize(), nullptr, 0.0f);
  streamBlocks(instance, 2);
}

// The host's audio entries recorded into a log for as long as this lives.
class Watching {
 public:
  Watching(ModuleHost& host, AudioPathLog& log) : host_(host) { host_.watchAudioPath(&log); }
  ~Watching() { host_.watchAudioPath(nullptr); }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;

 private:
  ModuleHost& host_;
};

void audioCalls(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  ImportHooks hooks;
  if (!hook(c, *s, hooks)) return;
  AudioPathLog log;
  {
    auto instance = createInstance(c, *s);
    if (!instance) return;
    const Watching watching(*s->host, log);
    instance->open();
    exercise(*s, *instance);
    instance->close();
  }
  const std::vector<AudioPathLog::Use>& uses = log.uses();
  if (uses.empty()) return;
  std::string found;
  for (size_t i = 0; i < uses.size() && i < kShown; ++i) found += (i == 0 ? "" : "; ") + describe(log, uses[i]);
  if (uses.size() > kShown) found += fmt::format("; and {} more", formatInt(static_cast<int64_t>(uses.size() - kShown)));
  c.warn(found);
}

// One instance's whole life: made, opened, run, closed.
bool oneLife(CheckContext& c, Session& session) {
  auto instance = openInstance(c, session);
  if (!instance) return false;
  streamBlocks(*instance, 2);
  settle(*instance, 2);
  instance->close();
  return true;
}

// Heap the library still holds after `count` more instances have lived.
bool heldAfter(CheckContext& c, Session& session, const HeapLedger& ledger, int count, int64_t& held) {
  for (int i = 0; i < count; ++i)
    if (!oneLife(c, session)) return false;
  held = ledger.liveBytes();
  return true;
}

// Growth is a leak only where it is the same for every instance: a library
// may take memory once, at its first instance or its first few.
constexpr int kFirst = 8, kThen = 16;

void leaks(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  ImportHooks hooks;
  if (!hook(c, *s, hooks)) return;
  const HeapLedger ledger;
  int64_t warm = 0, first = 0, then = 0;
  if (!heldAfter(c, *s, ledger, 1, warm) || !heldAfter(c, *s, ledger, kFirst, first) ||
      !heldAfter(c, *s, ledger, kThen, then))
    return;
  const int64_t early = first - warm, late = then - first;
  // Both stretches grow, by about the same bytes per instance (within an eighth).
  const int64_t earlyRate = early * kThen, lateRate = late * kFirst;
  if (early <= 0 || late <= 0 || std::llabs(earlyRate - lateRate) * 8 > lateRate) return;
  c.fail(fmt::format("each instance leaves {} on the heap after it is closed ({} after {} instances)",
                     plural((late + kThen / 2) / kThen, "byte"), plural(then - warm, "byte"), formatInt(kFirst + kThen)));
}
}  // namespace

CheckTable realtimeChecks() {
  return {Category::Realtime,
          {
              {"audio-calls",
               "process, the event entry and the sample-rate and block-size calls allocate, free, lock, sleep, do "
               "file or console input or output and start threads nowhere",
               audioCalls},
              {"leaks", "each instance made and closed gives back the heap it took", leaks},
          }};
}
