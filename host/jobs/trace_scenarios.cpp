/*
 * Drives one instance through fixed sequences of blocks and puts notes into the trace between the
 * calls. Each scenario builds a Traced, gives up if start() fails, then sends statuses between
 * beginBlock() and range(), and closes. The inputs depend only on block, pin and sample numbers,
 * so two runs feed a module the same values. Scenarios are found by name in one static table.
 */
#include "host/jobs/trace_scenarios.h"

#include <cstring>

#include "host/text/format.h"
#include "host/hosting/instance.h"
#include "host/hosting/pin_names.h"
#include "host/loading/sha256.h"

namespace {
constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;

// An instance with its pins named in the trace and a fixed input pattern.
class Traced {
 public:
  Traced(ModuleHost& host, TraceText& trace) : host_(host), instance_(host), trace_(trace) {
    // Exact in float and different in every block, so that a module sees its inputs move.
    instance_.streamingSample = [this](int pin, int sample) {
      // The remainder is 0 to 63, so values run from -0.5 to 0.484375 in steps of 1/64. Block 1,
      // pin 2, sample 3 gives 7 + 10 + 3 = 20, hence -0.1875.
      return static_cast<float>((blocks_ * 7 + pin * 5 + sample) % 64) / 64.0f - 0.5f;
    };
  }

  // Names are given after setup(), which is told the block size, and before open(), so that calls
  // made while opening can already be shown with them.
  bool start() {
    trace_.note("describe");
    host_.description();
    trace_.note("create");
    if (!instance_.create(true)) return false;
    trace_.note("pins, sample rate " + formatFloat(kRate) + ", block size " + formatInt(kBlock));
    instance_.setup(kRate, kBlock);
    std::vector<std::string> names;
    for (size_t p = 0; p < instance_.pins().size(); ++p) {
      HostPin& pin = instance_.pins()[p];
      // Pins that are not audio get a label too: the trace looks names up by pin index, and a gap
      // would shift those after it.
      names.push_back(label(static_cast<int>(p)));
      if (pin.audio) trace_.name(pin.data(), sizeof(float) * kBlock, names.back() + ".buffer", sizeof(float));
    }
    trace_.namePins(instance_.audio(), names);
    // The GUI part's calls are named from the module's own pin list, not from the instance's pins.
    if (instance_.gui() != nullptr) trace_.namePins(instance_.gui(), listedNames(instance_.listPins()));
    trace_.note("open");
    instance_.open();
    return true;
  }

  std::vector<int> inputs() {
    std::vector<int> out;
    for (size_t p = 0; p < instance_.pins().size(); ++p)
      if (instance_.pins()[p].audio && !instance_.pins()[p].output) out.push_back(static_cast<int>(p));
    return out;
  }

  void beginBlock() {
    // The first block is number 0. The count moves before the instance begins the block, because
    // the input pattern is computed from it.
    if (begun_) ++blocks_;
    begun_ = true;
    instance_.beginBlock();
    trace_.note("block " + formatInt(blocks_) + " at clock " + formatInt(instance_.clock()));
  }

  // One range: processed, with a digest of what each output holds; or, asleep, skipped.
  void range(int32_t offset, int32_t count) {
    // A false answer means the part sleeps. The range is then skipped, and no digest is noted for
    // it.
    if (!instance_.process(offset, count)) {
      trace_.note("asleep: samples " + formatInt(offset) + " to " + formatInt(offset + count - 1) + " not processed");
      instance_.skip(offset, count);
      return;
    }
    for (size_t p = 0; p < instance_.pins().size(); ++p) {
      HostPin& pin = instance_.pins()[p];
      if (!pin.audio || !pin.output) continue;
      // The digest covers the bytes of this range alone, so a change in a single bit of one sample
      // shows. The last sample is named inclusively: offset 32, count 32 reads "32 to 63".
      const std::string digest = sha256OfBytes(std::string_view(reinterpret_cast<const char*>(pin.data() + offset),
                                                            sizeof(float) * static_cast<size_t>(count)));
      trace_.note(label(static_cast<int>(p)) + " samples " + formatInt(offset) + " to " +
                  formatInt(offset + count - 1) + ": sha256 " + digest.substr(0, 16));
    }
  }

  void block() {
    beginBlock();
    range(0, kBlock);
  }

  void status(int pin, PinStatus status, float value = 0.0f) {
    // Noted before the status is sent, so the calls it causes stand below the note.
    trace_.note(label(pin) + " " +
                (status == PinStatus::Streaming ? std::string("streams")
                                                : (status == PinStatus::OneOff ? "changes once to " : "stops at ") +
                                                      formatFloat(value)));
    instance_.setStatus(pin, status, value);
  }

  void close() {
    trace_.note("close");
    instance_.close();
  }

  Instance& instance() { return instance_; }

 private:
  std::string label(int pin) const { return instance_.pinLabel(pin); }

  ModuleHost& host_;
  Instance instance_;
  TraceText& trace_;
  int blocks_ = 0;
  bool begun_ = false;
};

// Load, describe, open, a few blocks, a status change, sleep, close.
void lifecycle(ModuleHost& host, TraceText& trace) {
  Traced t(host, trace);
  if (!t.start()) return;
  t.beginBlock();
  for (int pin : t.inputs()) t.status(pin, PinStatus::Streaming);
  t.range(0, kBlock);
  // With the block above, these make three streaming blocks, 0 to 2; the inputs stop at the start
  // of block 3.
  for (int b = 0; b < 2; ++b) t.block();
  t.beginBlock();
  for (int pin : t.inputs()) t.status(pin, PinStatus::Stopped, 0.0f);
  t.range(0, kBlock);
  // Further blocks with stopped inputs give the part time to fall asleep, if it does.
  for (int b = 0; b < 3; ++b) t.block();
  t.close();
}

// Every input in turn starts streaming at a block's start and stops in the
// middle of a later block, the other inputs static at their defaults.
void stream(ModuleHost& host, TraceText& trace) {
  Traced t(host, trace);
  if (!t.start()) return;
  t.beginBlock();
  for (int pin : t.inputs()) t.status(pin, PinStatus::OneOff, 0.0f);
  t.range(0, kBlock);
  // Each input takes four blocks: with two inputs, 1 to 4 and then 5 to 8, after block 0.
  for (int pin : t.inputs()) {
    t.beginBlock();
    t.status(pin, PinStatus::Streaming);
    t.range(0, kBlock);
    t.block();
    t.beginBlock();
    // Samples 0 to 31 are processed while the input still streams; the stop goes out before 32 to
    // 63 are.
    t.range(0, kBlock / 2);
    t.status(pin, PinStatus::Stopped, 0.25f);
    t.range(kBlock / 2, kBlock / 2);
    t.block();
  }
  t.close();
}
}  // namespace

const std::vector<TraceScenario>& traceScenarios() {
  static const std::vector<TraceScenario> all = {
      {"lifecycle", "describe, create, open, three blocks streaming, every input stops, sleep, close", lifecycle},
      {"stream", "each input in turn streams from a block's start and stops in the middle of a later block", stream},
  };
  return all;
}

// The pointer leads into the static table and stays valid until the program ends; an unknown name
// gives null.
const TraceScenario* findTraceScenario(const std::string& name) {
  for (const TraceScenario& s : traceScenarios())
    if (name == s.name) return &s;
  return nullptr;
}
