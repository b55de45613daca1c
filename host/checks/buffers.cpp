// Buffer hygiene: outputs pre-filled with a sentinel, guard zones around
// every buffer, inputs compared after each call, suspicious output values.
#include <cmath>

#include "host/checks/buffer_audit.h"
#include "host/checks/checks.h"
#include "host/checks/twins.h"
#include "host/checks/workout.h"
#include "host/text/format.h"

namespace {
// Whole blocks, halves and a ragged range, streaming and then static until sleep.
void hygieneRun(CheckContext& c, void (*report)(CheckContext&, Instance&)) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  const int32_t n = instance->blockSize();
  // The third block asks for samples 3 to n - 2 only, so with n = 256 samples 0 to 2 and 255 lie
  // outside its calls. Its second count, n - 21, needs a block size of at least 21.
  runRanges(*instance, {{{0, n}}, {{0, n / 2}, {n / 2, n - n / 2}}, {{3, 17}, {20, n - 21}}, {{0, n}}});
  settle(*instance, 8);
  report(c, *instance);
}

// The four AuditRules flags go by position: outside, unwritten, inputs, nonFinite. Each check
// turns on one, so a part that breaks two rules is reported by two checks.
void outside(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) { reportAudit(c, i.audit(), {true, false, false, false}); });
}
void unwritten(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) {
    if (!hasAudioOutput(i)) return c.skip("the module has no audio output");
    reportAudit(c, i.audit(), {false, true, false, false});
  });
}
void inputs(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) { reportAudit(c, i.audit(), {false, false, true, false}); });
}
// The nonFinite flag also governs denormals, which only warn, while a non-finite output fails.
void values(CheckContext& c) {
  hygieneRun(c, [](CheckContext& c, Instance& i) {
    if (!hasAudioOutput(i)) return c.skip("the module has no audio output");
    reportAudit(c, i.audit(), {false, false, false, true});
  });
}
// The same block through two parts in the same state, with other samples
// outside the range: the outputs inside it may not differ.
void readsOutside(CheckContext& c) {
  Session* s;
  auto sentinels = loadAndOpen(c, s);
  // The second part opens only when the first did, so the one null test on others covers both.
  auto others = sentinels ? openInstance(c, *s) : nullptr;
  if (!others) return;
  if (!hasAudioOutput(*sentinels)) return c.skip("the module has no audio output");
  // Set before the first block, on this part alone: it is the one setting in which the two differ.
  others->outsideFill = 0.75f;
  const int32_t n = sentinels->blockSize();
  for (auto [offset, count] : {std::pair{0, n}, {0, n / 2}, {n / 2, n - n / 2}, {3, 17}, {n - 1, 1}}) {
    // Both parts take the same steps for every range, so state carried from one range to the next
    // stays alike and the outputs remain comparable.
    for (Instance* i : {sentinels.get(), others.get()}) {
      giveSameInputs(*i);
      streamBlocks(*i, 0);
      i->beginBlock();
      i->process(offset, count);
    }
    for (size_t p = 0; p < sentinels->pins().size(); ++p) {
      HostPin& a = sentinels->pins()[p];
      HostPin& b = others->pins()[p];
      if (!a.audio || !a.output) continue;
      // Only the samples asked for are compared, offset to offset + count - 1: for (3, 17) that is
      // 3 to 19. The first difference ends the check.
      for (int32_t k = offset; k < offset + count; ++k)
        if (wordOf(a.data()[k]) != wordOf(b.data()[k]))
          return c.fail("pin " + formatInt(static_cast<int64_t>(p)) + " sample " + formatInt(k) +
                        " changes with the input samples outside the range (offset " + formatInt(offset) + ", count " +
                        formatInt(count) + "): it reads outside its range");
    }
  }
}
}  // namespace

void addBufferChecks(std::vector<Check>& checks) {
  checks.push_back({"buffers.outside-range", "nothing is written outside the range asked for, guard zones included", outside});
  checks.push_back({"buffers.reads-outside", "outputs inside the range do not depend on input samples outside it", readsOutside});
  checks.push_back({"buffers.unwritten", "every output sample of the range is written", unwritten});
  checks.push_back({"buffers.inputs-unchanged", "input buffers are left as the host filled them", inputs});
  checks.push_back({"buffers.output-values", "outputs from inputs in -1 ... 1 are finite (denormals warn)", values});
}
