// Buffer hygiene: outputs pre-filled with a sentinel, guard zones around
// every buffer, inputs compared after each call, suspicious output values.
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "host/checks/audited_ranges.h"
#include "host/checks/checks.h"
#include "host/checks/separate_load.h"
#include "host/checks/twins.h"
#include "host/checks/workout.h"
#include "host/text/format.h"

namespace {
// The calls of any run and a ragged block, streaming and then static until sleep.
void hygieneRun(CheckContext& c, void (*report)(CheckContext&, Instance&)) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  const int32_t n = instance->blockSize();
  std::vector<Ranges> blocks = hostBlocks(n);
  blocks.push_back({{3, 17}, {20, n - 21}, {n - 1, 1}});
  runRanges(*instance, blocks);
  settle(*instance, 8);
  report(c, *instance);
}

void outside(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) { reportAudit(c, i.audit(), {AuditKind::Outside}); });
}
void unwritten(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) {
    if (!hasAudioOutput(i)) return c.skip("the module has no audio output");
    reportAudit(c, i.audit(), {AuditKind::Unwritten});
  });
}
void inputs(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) { reportAudit(c, i.audit(), {AuditKind::InputChanged}); });
}
void values(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) {
    if (!hasAudioOutput(i)) return c.skip("the module has no audio output");
    reportAudit(c, i.audit(), {AuditKind::NonFinite, AuditKind::Denormal});
  });
}
// Reads outside the range: the same block through two fresh parts, the
// second with other contents outside the range (guard zones, the buffers' own
// samples before and after it, every pin's); an output in range that differs
// read something there. Block sizes up to the largest a host sends. The two
// parts lie in loads of their own that see the same calls, so state the
// library keeps for all its instances (instances.independent's concern)
// cannot pass from one part to the other.
struct ReadCase {
  int32_t blockSize, offset, count;
};
// Whole blocks, halves, ranges inside the buffer and ranges that end at its end.
const ReadCase kReadCases[] = {
    {1, 0, 1},
    {7, 0, 7}, {7, 2, 3}, {7, 3, 4},
    {256, 0, 256}, {256, 0, 128}, {256, 128, 128}, {256, 3, 17}, {256, 255, 1},
    {509, 0, 509}, {509, 1, 507},
    {65536, 0, 65536}, {65536, 1, 65534}, {65536, 65535, 1},
};

// What differs in the second part: the samples outside the range of one pin
// (all pins when pin < 0) within from ... to - 1.
struct Varied {
  int pin = -1;
  int32_t from = -kGuardSamples, to = 1 << 30;
  bool covers(int p, int sample) const { return (pin < 0 || p == pin) && sample >= from && sample < to; }
};

// An output sample in range that differs between the two parts.
struct Difference {
  int pin = -1;
  int32_t sample = 0;
};

// The check's own load and the one beside it, each with a part that gives
// the pins' shape, so that both loads see the same calls.
struct TwoLoads {
  Session& same;
  Session& other;
};

std::optional<Difference> runTwice(CheckContext& c, TwoLoads& s, const ReadCase& r, const Varied& varied) {
  InstanceSetup setup;
  setup.blockSize = r.blockSize;
  auto same = openInstance(c, s.same, setup);
  auto other = same ? openInstance(c, s.other, setup) : nullptr;
  if (!other) return std::nullopt;
  Instance& o = *other;
  // Inputs move by 1 within -1 ... 1; guard zones and outputs, whose host
  // contents are far outside it, get samples in it.
  o.outsideSample = [&o, varied, n = r.blockSize](int pin, int sample) -> std::optional<float> {
    if (!varied.covers(pin, sample)) return std::nullopt;
    const float v = o.streamingSample(pin, sample);
    if (o.pins()[pin].output || sample < 0 || sample >= n) return v;
    return v > 0.0f ? v - 1.0f : v + 1.0f;
  };
  for (Instance* i : {same.get(), other.get()}) {
    giveSameInputs(*i);
    streamBlocks(*i, 0);
    i->beginBlock();
    i->process(r.offset, r.count);
  }
  for (size_t p = 0; p < same->pins().size(); ++p) {
    HostPin& a = same->pins()[p];
    HostPin& b = o.pins()[p];
    if (!a.audio || !a.output) continue;
    for (int32_t k = r.offset; k < r.offset + r.count; ++k)
      if (wordOf(a.data()[k]) != wordOf(b.data()[k])) return Difference{static_cast<int>(p), k};
  }
  return std::nullopt;
}

// Narrows what was read: the pin, the side of the range, and by halves the
// one sample that alone makes the difference (or the span where none does).
std::string whatWasRead(CheckContext& c, TwoLoads& s, const ReadCase& r, Instance& shape) {
  const int32_t end = r.offset + r.count;
  const int32_t sides[2][2] = {{end, r.blockSize + kGuardSamples}, {-kGuardSamples, r.offset}};
  for (size_t p = 0; p < shape.pins().size(); ++p) {
    if (!shape.pins()[p].audio) continue;
    for (const auto& side : sides) {
      Varied v{static_cast<int>(p), side[0], side[1]};
      if (v.from >= v.to || !runTwice(c, s, r, v)) continue;
      while (v.to - v.from > 1) {
        const int32_t middle = v.from + (v.to - v.from) / 2;
        if (runTwice(c, s, r, {v.pin, v.from, middle}))
          v.to = middle;
        else if (runTwice(c, s, r, {v.pin, middle, v.to}))
          v.from = middle;
        else
          break;
      }
      const char* where = v.from >= end ? "after" : "before";
      if (v.to - v.from == 1)
        return fmt::format("{} sample {}, {} the range", shape.pinLabel(static_cast<int>(p)), v.from, where);
      return fmt::format("{} samples {} to {}, {} the range", shape.pinLabel(static_cast<int>(p)), v.from, v.to - 1,
                         where);
    }
  }
  return "";
}

void readsOutside(CheckContext& c) {
  Session* s;
  auto shape = loadAndOpen(c, s);
  if (!shape) return;
  if (!hasAudioOutput(*shape)) return c.skip("the module has no audio output");
  SeparateLoad beside(c);
  if (beside.session() == nullptr) return;
  auto otherShape = openInstance(c, *beside.session());
  if (!otherShape) return;
  TwoLoads loads{*s, *beside.session()};
  for (const ReadCase& r : kReadCases) {
    const std::optional<Difference> d = runTwice(c, loads, r, {});
    if (c.failed()) return;
    if (!d) continue;
    const std::string changed = fmt::format("{} sample {}", shape->pinLabel(d->pin), d->sample);
    const std::string at = fmt::format("(offset {}, count {}, block size {})", r.offset, r.count, r.blockSize);
    const std::string read = whatWasRead(c, loads, r, *shape);
    if (read.empty())
      return c.fail(fmt::format("it reads outside its range: {} changes with the samples outside the range {}",
                                changed, at));
    return c.fail(fmt::format("it reads outside its range: {} changes with {} {}", changed, read, at));
  }
}
}  // namespace

CheckTable bufferChecks() {
  return {Category::Buffers,
          {
              {"outside-range", "nothing is written outside the range asked for, guard zones included", outside},
              {"reads-outside", "outputs inside the range do not depend on input samples outside it", readsOutside},
              {"unwritten", "every output sample of the range is written", unwritten},
              {"inputs-unchanged", "input buffers are left as the host filled them", inputs},
              {"output-values", "outputs from inputs in -1 ... 1 are finite (denormals warn)", values},
          }};
}
