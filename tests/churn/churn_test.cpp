// Churn: ten thousand instances of a module library, each created, opened,
// driven with its own random block sizes and status changes and closed, many
// alive at once and closed in interleaved order. Each instance's trace (its
// outputs, texts, status reports and sleep requests) must equal the trace of
// the same script run on a lone instance. Under LeakSanitizer (linux-asan)
// nothing may be left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "framework/abi/audio_ops.h"
#include "framework/abi/audio_plug_record.h"
#include "framework/abi/host_ops.h"
#include "framework/abi/pin_properties.h"
#include "host/loading/loader.h"

namespace {

constexpr int kInstances = 10000;
// Upper limit on open instances while interleaving; creation pauses at 97 until one closes.
constexpr int kAlive = 97;  // at once
constexpr int kBlock = 32;
constexpr int kSteps = 12;

using MakeModule = void*(PLUGCALL*)(int32_t, int32_t, HostCallback, uint32_t);

// FNV-1a over everything an instance shows the host.
struct Trace {
  uint64_t hash = 1469598103934665603ull;
  // Each byte is folded into the running hash, so the order of reports counts as well as their
  // content. The multiplication wraps modulo 2^64.
  void add(const void* data, size_t n) {
    for (size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
  }
  void add(int32_t word) { add(&word, sizeof word); }
};

struct Part;
// The callback receives only the record's address, and this map leads from there to the Part. It
// owns nothing: the unique_ptr holders do, and moving those leaves the Part at its address.
std::map<void*, Part*> parts;

struct Part {
  explicit Part(uint32_t seed) : random(seed) {}
  AudioPlugRecord* record = nullptr;
  // Each instance draws from its own generator, so its script follows from its seed and not from
  // what other instances do in between.
  std::mt19937 random;
  std::vector<PinProperties> pins;  // the audio part's numbered pins
  std::vector<std::vector<float>> buffers;
  // Advances only by samples this instance has processed, which keeps it equal to the clock of the
  // lone run.
  int32_t clock = 0;
  bool asleep = false;
  int step = 0;
  Trace trace;
};

int32_t PLUGCALL serve(void* record, int32_t op, int32_t index, int32_t value, void* pointer, float) {
  const auto it = parts.find(record);
  // Calls made while makeModule is still running arrive before the record is registered; they get
  // 0 and leave no trace.
  if (it == parts.end()) return 0;
  Part& p = *it->second;
  const int32_t n = static_cast<int32_t>(p.pins.size());
  switch (static_cast<HostOp>(op)) {
    case HostOp::GetPinCount: return n;
    case HostOp::GetSampleClock:
    case HostOp::GetBlockStartClock: return p.clock;
    case HostOp::GetPinBuffer:
      return index >= 0 && index < n ? static_cast<int32_t>(reinterpret_cast<intptr_t>(p.buffers[index].data())) : 0;
    case HostOp::SetOutputStatus:
      p.trace.add(op), p.trace.add(index), p.trace.add(value);
      return 0;
    case HostOp::Sleep:
      p.trace.add(op);
      // step then processes nothing until the next status event clears this.
      p.asleep = true;
      return 0;
    case HostOp::SendTextToGui:
      p.trace.add(op);
      // For this request index is the text's length in bytes.
      if (pointer != nullptr && index > 0) p.trace.add(pointer, static_cast<size_t>(index));
      return 0;
    default: return 0;
  }
}

int32_t dispatch(Part& p, AudioOp op, int32_t index = 0, int32_t value = 0, void* pointer = nullptr, float f = 0) {
  return p.record->dispatcher(p.record, static_cast<int32_t>(op), index, value, pointer, f);
}

class Churn {
 public:
  explicit Churn(const char* path) { error = library.open(path); }

  std::unique_ptr<Part> create(uint32_t seed) {
    auto p = std::make_unique<Part>(seed);
    auto make = reinterpret_cast<MakeModule>(const_cast<void*>(library.symbol("makeModule")));
    p->record = static_cast<AudioPlugRecord*>(make(0, 1, &serve, seed));
    if (p->record == nullptr) return nullptr;
    // Registered before the first dispatch, since the part may call back from any of them.
    parts[p->record] = p.get();
    // Asks for pins until the part refuses an index: with five pins, index 5 ends the loop.
    for (int32_t j = 0; j < 16; ++j) {
      PinProperties pin{};
      if (dispatch(*p, AudioOp::GetPinProperties, j, 0, &pin) == 0) break;
      // A pin that belongs to the GUI alone is left out, so positions in pins number the audio
      // part's pins only.
      if ((pin.flags & PinFlags::GuiPin) == 0 || (pin.flags & PinFlags::DualPin) != 0) p->pins.push_back(pin);
    }
    for (const PinProperties& pin : p->pins) {
      p->buffers.emplace_back(kBlock, 0.0f);
      if (pin.datatype == PinDatatype::Audio && pin.variable != nullptr) {
        float* address = p->buffers.back().data();
        // Hands the part its buffer's address. Later growth of the outer vector moves the inner
        // vectors but not their samples, so the address holds.
        std::memcpy(pin.variable, &address, sizeof address);
      }
    }
    dispatch(*p, AudioOp::SetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(*p, AudioOp::SetBlockSize, 0, kBlock);
    // Open comes last, when buffers, sample rate and block size are already in place.
    dispatch(*p, AudioOp::Open);
    return p;
  }

  // One step of an instance's script; answers false when the script is done.
  bool step(Part& p) {
    // The old value is compared: calls 1 to 12 do work and call 13 answers false.
    if (p.step++ == kSteps) return false;
    std::mt19937& r = p.random;
    const int32_t n = static_cast<int32_t>(p.pins.size());
    // Inputs get fresh samples; outputs a fill the part must overwrite.
    for (int32_t i = 0; i < n; ++i)
      for (float& s : p.buffers[i])
        s = p.pins[i].direction == PinDirection::In ? static_cast<float>(r() % 2001) / 1000.0f - 1.0f : 9.0f;
    // Two draws in eight send a status change, one may reopen the part, and the other five process
    // samples.
    switch (r() % 8) {
      case 0:
      case 1: {
        // With no pins the divisor becomes 1, which avoids a modulo by zero.
        const int32_t pin = static_cast<int32_t>(r() % static_cast<uint32_t>(n > 0 ? n : 1));
        const int32_t status = static_cast<int32_t>(r() % 3);
        ModuleEvent e{p.clock, ModuleEventType::PinStatus, status, 0,
                      reinterpret_cast<void*>(static_cast<intptr_t>(pin))};
        // Cleared before the event, because the part may ask for sleep again while handling it and
        // that request must stand.
        p.asleep = false;
        p.record->event(p.record->object, &e);
        break;
      }
      case 2:
        if (r() % 4 == 0) dispatch(p, AudioOp::Open);  // a host may open twice
        break;
      default: {
        const int32_t count = 1 + static_cast<int32_t>(r() % kBlock);
        // Keeps the range inside the buffer: a count of 20 allows offsets 0 to 12, and a full
        // block only 0.
        const int32_t offset = static_cast<int32_t>(r() % static_cast<uint32_t>(kBlock - count + 1));
        // Tested after count and offset are drawn, so sleeping does not shift the random numbers
        // of later steps.
        if (p.asleep) break;
        p.record->process(p.record->object, offset, count);
        p.clock += count;
        for (int32_t i = 0; i < n; ++i)
          if (p.pins[i].direction == PinDirection::Out)
            p.trace.add(p.buffers[i].data() + offset, sizeof(float) * static_cast<size_t>(count));
      }
    }
    return true;
  }

  void close(std::unique_ptr<Part> p) {
    // The Part stays registered during Close, so calls the part makes then still find it.
    // Afterwards the record serves only as a key.
    dispatch(*p, AudioOp::Close);
    parts.erase(p->record);
  }

  uint64_t lone(uint32_t seed) {
    std::unique_ptr<Part> p = create(seed);
    while (step(*p)) {
    }
    // Taken before closing, as in the interleaved run, so reports made during Close count in
    // neither.
    const uint64_t hash = p->trace.hash;
    close(std::move(p));
    return hash;
  }

  Library library;
  std::string error;
};

void churn(const char* path) {
  Churn c(path);
  ASSERT_EQ(c.error, "") << path;
  std::vector<uint64_t> alone(kInstances);
  for (int i = 0; i < kInstances; ++i) alone[i] = c.lone(static_cast<uint32_t>(i + 1));

  // A fixed seed repeats the same interleaving on every run.
  std::mt19937 order(12345);
  std::vector<std::pair<int, std::unique_ptr<Part>>> alive;
  int created = 0, mismatches = 0;
  while (created < kInstances || !alive.empty()) {
    // Below the limit, two draws in three create an instance; the rest advance a random live one.
    // Once all are created, the loop only drains.
    if (created < kInstances && (alive.size() < kAlive && order() % 3 != 0)) {
      auto p = c.create(static_cast<uint32_t>(created + 1));
      ASSERT_TRUE(p);
      alive.emplace_back(created++, std::move(p));
      continue;
    }
    if (alive.empty()) continue;
    const size_t which = order() % alive.size();
    if (c.step(*alive[which].second)) continue;
    // Every mismatch is counted, but only the first five are reported one by one.
    if (alive[which].second->trace.hash != alone[alive[which].first] && mismatches++ < 5)
      ADD_FAILURE() << "instance " << alive[which].first << " differs from a lone instance";
    c.close(std::move(alive[which].second));
    alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(which));
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_TRUE(parts.empty());
}

// The library comes from the environment, one test run for each the build makes.
TEST(Churn, Library) {
  const char* path = std::getenv("CHURN_LIBRARY");
  ASSERT_NE(path, nullptr) << "CHURN_LIBRARY names no library";
  churn(path);
}

}  // namespace
