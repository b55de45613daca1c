/*
 * Prints a curve run as plain text in two parts. The settings come first, with the ramp's ends in
 * volts and as samples; the outcome then gives the totals, each panel's curves and the controls
 * that got no panel. Both functions format what they are handed and keep no state, so the caller
 * decides the order and the stream.
 */
#include "host/reports/curve_report.h"

#include <fmt/format.h>

#include <algorithm>

#include "host/text/format.h"

void writeCurveSettings(std::ostream& out, const CurveSettings& s) {
  out << fmt::format("modhost curve {}\n", s.library) << fmt::format("sha256   {}\n", s.digest)
      << fmt::format("module   {} ({})\n", printable(s.module), printable(s.identifier))
      << fmt::format("ramp     {} from {} V to {} V (samples {} to {}) in {} points (one block)\n", printable(s.input),
                     formatFloat(voltsOf(s.lo)), formatFloat(voltsOf(s.hi)), formatFloat(s.lo), formatFloat(s.hi),
                     s.points)
      << fmt::format("output   {}\n", printable(s.output));
  std::string defaults;
  // The separator depends on the text so far: the first setting gets none, and with no defaults
  // the whole row is left out.
  for (const auto& [pin, sample] : s.defaults) defaults += (defaults.empty() ? "" : ", ") + voltsSetting(printable(pin), sample);
  if (!defaults.empty()) out << fmt::format("defaults {}\n", defaults);
  for (const std::string& warning : s.warnings) out << "warning: " << warning << "\n";
}

void writeCurveOutcome(std::ostream& out, const std::string& path, int64_t points, const CurvePicture& picture,
                       const std::vector<std::string>& alike) {
  size_t curves = 0;
  for (const PlotPanel& panel : picture.panels) curves += panel.series.size();
  // The stretch matters when the axes differ in scale. Below 1e6 it gets one decimal; a larger,
  // infinite or NaN value fails the comparison and goes to formatDouble.
  const std::string scales =
      picture.equalScales
          ? "volts on both axes to one scale"
          : fmt::format("volts, each axis to its own scale (the output spans {} times what the input does)",
                        picture.stretch < 1e6 ? formatFixed(picture.stretch, 1) : formatDouble(picture.stretch));
  out << fmt::format("wrote {}: {}, {} of {} points, {}\n", path,
                     plural(static_cast<int64_t>(picture.panels.size()), "panel"),
                     plural(static_cast<int64_t>(curves), "curve"), points, scales);
  for (const PlotPanel& panel : picture.panels) {
    if (!panel.title.empty()) out << fmt::format("  {}\n", panel.title);
    for (const PlotSeries& series : panel.series) {
      // Blank curves are matched by label alone, so a label used in two panels is marked in both.
      const bool blank = std::find(picture.blank.begin(), picture.blank.end(), series.label) != picture.blank.end();
      out << fmt::format("    {}{}\n", series.label, blank ? ": nothing drawn, its output is not finite" : "");
    }
  }
  for (const std::string& control : alike)
    out << fmt::format("  {}: no panel, the same curve at every level\n", printable(control));
}
