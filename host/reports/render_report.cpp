/*
 * Tells a render as text: the settings and pin rows first, then what was written and which results
 * deserve a warning. The outcome draws on three sources: the plan for the length, the result for
 * sleep, output levels and audit findings, and the written record for file names and format. Its
 * helpers word the audit findings and pick out outputs that stood still. No state is kept between
 * the two calls.
 */
#include "host/reports/render_report.h"

#include <fmt/format.h>

#include <algorithm>

#include "host/media/sound_file.h"
#include "host/text/format.h"
#include "host/text/volts.h"

namespace {
// As validate tells it, with the count over the whole render where a host would want it.
std::string finding(const AuditFinding& f) {
  // Two kinds get their count over the whole render added; the others are told by their text
  // alone.
  switch (f.kind) {
    case AuditKind::Outside: return fmt::format("{} ({} outside a range in the render)", f.text, plural(f.count, "sample"));
    case AuditKind::Unwritten:
      return fmt::format("{} ({} in the render, written as 0)", f.text, plural(f.count, "output sample"));
    default: return f.text;
  }
}

// An output that never moved, or sat held by a sleep that lasted to the end:
// a render a reader would otherwise take for a working one.
void quietOutputs(std::ostream& out, const RenderPlan& plan, const RenderResult& result, const RenderWritten& written) {
  // Negative when the module was not asleep at the end; otherwise the sample at which that last
  // sleep began.
  const int64_t asleep = result.asleepToEnd;
  for (size_t o = 0; o < result.outputPins.size() && o < result.lastOutput.size(); ++o) {
    // An output without an entry in outputMoved counts as one that never moved.
    const bool moved = o < result.outputMoved.size() && result.outputMoved[o] != 0;
    // An output is passed over if it moved and the module was awake at the end. One that moved but
    // ended in a sleep from sample 480 is reported as held from 480; one that never moved is
    // reported either way.
    if (moved && asleep < 0) continue;
    const std::string name = o < written.outputNames.size() ? printable(written.outputNames[o]) : "an output";
    const std::string level = volts::describe(result.lastOutput[o]);
    std::string what;
    if (!moved)
      what = fmt::format("{} never changed: {} for all {} samples", name, level, plan.frames) +
             (asleep >= 0 ? fmt::format(", and the module slept from sample {} to the end", asleep) : "");
    else
      what = fmt::format("{} held at {} from sample {} to the end: the module asked to sleep and stayed asleep", name,
                         level, asleep);
    out << "warning: " << what << (written.inputLevels.empty() ? "" : "; inputs: " + written.inputLevels) << "\n";
  }
}

// The nested {} takes `width` as the name's column width, which the caller measures.
void rows(std::ostream& out, const PinRows& pins, size_t width) {
  for (const auto& [name, text] : pins) out << fmt::format("  {:<{}}{}\n", printable(name), width, text);
}
}  // namespace

void writeRenderSettings(std::ostream& out, const RenderSettings& s) {
  out << fmt::format("modhost render {}\n", s.library) << fmt::format("{:<9}{}\n", "sha256", s.digest)
      << fmt::format("{:<9}{} ({})\n", "module", printable(s.module), printable(s.identifier))
      << fmt::format("{:<9}{} Hz\n", "rate", s.rate) << fmt::format("{:<9}{} samples\n", "block", s.block)
      << fmt::format("{:<9}{} samples ({} s)\n", "length", s.frames,
                     formatDouble(static_cast<double>(s.frames) / static_cast<double>(s.rate)));
  // One width serves both lists, so inputs and outputs line up. It includes a gap of 2: a longest
  // name of 6 characters gives 8 columns.
  size_t width = 4;
  for (const PinRows* list : {&s.inputs, &s.outputs})
    for (const auto& row : *list) width = std::max(width, printable(row.first).size() + 2);
  out << "inputs\n";
  rows(out, s.inputs, width);
  out << "outputs\n";
  rows(out, s.outputs, width);
  if (!s.unwrittenWav.empty()) out << fmt::format("  (no audio output: {} is not written)\n", s.unwrittenWav);
  for (const std::string& warning : s.warnings) out << "warning: " << warning << "\n";
}

void writeRenderOutcome(std::ostream& out, const RenderPlan& plan, const RenderResult& result,
                        const RenderWritten& written) {
  out << fmt::format("rendered {} samples in {}", plan.frames, plural(result.processCalls, "process call"));
  // A negative firstAsleep means the module never slept, and the clause is left out.
  if (result.firstAsleep >= 0)
    out << fmt::format("; asleep for {} samples from sample {} (outputs held at their last sample)",
                       result.framesAsleep, result.firstAsleep);
  out << "\n";
  // Each output pin becomes one channel of the sound file; this count also decides whether a WAV
  // needs RF64.
  const int channels = static_cast<int>(result.outputPins.size());
  // An empty name means the file was not written, here and for the CSV below.
  if (!written.sound.empty())
    out << fmt::format("wrote {}: {}, {} {}, {} Hz, {} samples{}\n", written.sound, plural(channels, "channel"),
                       encodingName(written.format), name(written.format), written.rate, plan.frames,
                       written.format == SoundFormat::Wav && needsRf64(channels, plan.frames)
                           ? " (as RF64: more than a WAV file holds)"
                           : "");
  if (written.clipped > 0)
    out << fmt::format("warning: {} outside -1 ... 1 clipped in {}: {} holds no more\n",
                       plural(written.clipped, "sample"), written.sound, name(written.format));
  if (!written.csv.empty()) out << fmt::format("wrote {}: {} published values\n", written.csv, result.published);
  // Quiet outputs are told whether or not a file was written, ahead of the audit's findings.
  quietOutputs(out, plan, result, written);
  for (const AuditFinding& found : result.auditFindings) out << "warning: " << finding(found) << "\n";
}
