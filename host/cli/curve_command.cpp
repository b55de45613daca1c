// modhost curve: the module's transfer curves, measured through its process entry, as an SVG.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <optional>
#include <sstream>

#include "host/cli/command.h"
#include "host/text/report_streams.h"
#include "host/isolation/command_child.h"
#include "host/cli/command_support.h"
#include "host/cli/parent_files.h"
#include "host/cli/progress.h"
#include "host/cli/output_paths.h"
#include "host/cli/single_options.h"
#include "host/jobs/curve_picture.h"
#include "host/jobs/curve_sweep.h"
#include "host/jobs/level_ranges.h"
#include "host/text/volts.h"
#include "host/loading/sha256.h"
#include "host/media/svg_plot.h"
#include "host/reports/curve_report.h"
#include "host/text/format.h"

namespace {
// The numbers in this text are written out by hand. They must follow the picture size in write(),
// kMostCurves, kControlVolts and the defaults of lo_, hi_, points_ and timeout_ when any of those
// change.
const char kCurveHelp[] =
    "usage: modhost curve LIB -o CURVE.svg [options]\n"
    "\n"
    "Measures the transfer curve of the module in LIB: for each combination of\n"
    "control levels, a fresh instance gets the controls as static inputs and a\n"
    "ramp streamed into the input, and its first audio output is read back.\n"
    "The family of curves is drawn as one SVG (960 x 520, scalable) in volts\n"
    "(10 V is the sample 1.0), with the samples as a second scale, and with\n"
    "both axes to one scale, so that a straight line looks straight (where the\n"
    "output spans more than 4 times what the input does, each axis gets a\n"
    "scale of its own, and curve says so); the line where the output equals\n"
    "the input is drawn faintly. Without --control, each control (every\n"
    "other audio input) gets a panel: it at -5, -2.5, 0, 2.5 and 5 V, the\n"
    "others at their defaults, which are read as volts; a control that draws\n"
    "the same curve at every level gets none, and a module without a control\n"
    "that changes its curve one curve at its defaults.\n"
    "\n"
    "A level is volts (5 or 5V) or a sample with the unit s (0.5s, the same).\n"
    "A level beyond -10 V to 10 V is warned of. Each option is given once.\n"
    "\n"
    "  -o CURVE.svg           where the picture goes; - is standard output (the\n"
    "                         report then goes to stderr)\n"
    "  --input PIN            the input the ramp goes into (default: the first\n"
    "                         audio input)\n"
    "  --control PIN=L1,L2..  levels of a control input, each once; one\n"
    "                         --control per pin, several give every\n"
    "                         combination, at most 8 (told apart by colour)\n"
    "  --range LO:HI          the ramp's first and last level, LO below HI\n"
    "                         (default -6:6)\n"
    "  --points N             points per curve, 2 to 65536, each its own sample\n"
    "                         (default 401)\n"
    "  --timeout SEC          time limit of each call into the library and of\n"
    "                         all of them, above 0 and at most 3600 (default 10)\n"
    "  --memory-limit N       memory of the library's process and of each it\n"
    "                         starts: bytes, or K, M or G, 16M to 4G (default 1G)\n"
    "  -q, --quiet            no progress bar (drawn on stderr when it is a\n"
    "                         terminal and the curves take over a second)\n";

// A panel tells its curves apart by colour, and there are as many colours.
constexpr size_t kMostCurves = 8;
// A control's levels when none are given: the span of a host's knob, in volts.
const std::vector<double> kControlVolts{-5, -2.5, 0, 2.5, 5};

// One --control as typed. The name is not checked until the library's pins are listed, in
// planPanels(); the samples are distinct and in the order given.
struct Control {
  std::string name;
  std::vector<float> samples;
};


// A level as typed: answers why the text is none, or an empty text.
std::string parseLevel(const std::string& text, float& sample) {
  if (const std::optional<float> s = volts::sampleOfSetting(text)) {
    // Filled in before the check below, so a refused level still leaves its value behind; callers
    // must go by the answer alone.
    sample = *s;
    // The picture is in volts: a level must be a float there too.
    if (!std::isfinite(voltsOf(sample))) return "'" + text + "' is beyond the largest level in volts";
    return "";
  }
  return "'" + text + "' is no level: finite volts (5 or 5V) or a sample (0.5s)";
}

// Answers why the text is no control setting; empty when it is one.
std::string parseControl(const std::string& text, Control& c) {
  const size_t eq = text.find('=');
  // An equals sign in first place would mean an empty pin name. Only the first one splits the
  // text, so a pin whose name contains "=" cannot be given here.
  if (eq == std::string::npos || eq == 0) return text + ": needs PIN=L1,L2,...";
  c.name = text.substr(0, eq);
  // The loop leaves only through a return: at the first bad or repeated level, or after the last
  // one. A trailing comma hands parseLevel an empty text.
  for (size_t at = eq + 1;;) {
    const size_t end = text.find(',', at);
    float sample;
    // After the last comma `end` is npos and the length huge; substr cuts it to the rest of the
    // text.
    if (const std::string why = parseLevel(text.substr(at, end - at), sample); !why.empty()) return text + ": " + why;
    // Samples are compared, not texts, so "5" and "0.5s" count as the same level.
    if (std::find(c.samples.begin(), c.samples.end(), sample) != c.samples.end())
      return text + ": " + formatFloat(voltsOf(sample)) + " V twice";
    c.samples.push_back(sample);
    if (end == std::string::npos) return "";
    at = end + 1;
  }
}

std::string parseRange(const std::string& text, float& lo, float& hi) {
  // The search starts at the second character, so a text that begins with its only colon, such as
  // ":6", gets the message about the form and not one about an empty level.
  const size_t colon = text.find(':', 1);
  if (colon == std::string::npos) return text + ": needs LO:HI, two levels such as -6:6";
  if (std::string why = parseLevel(text.substr(0, colon), lo); !why.empty()) return text + ": " + why;
  if (std::string why = parseLevel(text.substr(colon + 1), hi); !why.empty()) return text + ": " + why;
  if (lo > hi) return text + ": LO is above HI";
  // Tested on the converted samples: "5:0.5s" has two different texts but no width.
  if (lo == hi) return text + ": a ramp of no width: both ends are the sample " + formatFloat(lo);
  return "";
}

// How many samples (floats) lie from lo to hi, both ends included.
uint64_t samplesFromTo(float lo, float hi) {
  // Maps a float to an integer so that neighbouring floats are 1 apart. The bits of positive
  // floats already rise with their value; negative ones rise with their magnitude, so the
  // magnitude is negated. Both zeros become 0. The result is 64 bits wide because the distance
  // between two floats of opposite sign can exceed 32 signed bits.
  auto ordered = [](float v) {
    int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits < 0 ? -static_cast<int64_t>(bits & 0x7FFFFFFF) : static_cast<int64_t>(bits);
  };
  // Needs lo to be no higher than hi, which parseRange ensures. From 0 to the smallest positive
  // float it gives 1 - 0 + 1 = 2.
  return static_cast<uint64_t>(ordered(hi) - ordered(lo) + 1);
}

// One panel's settings: each a list of (list index, sample).
struct PanelPlan {
  std::string title;
  std::vector<std::vector<std::pair<int, float>>> settings;
  int control = -1;  // the list index of the one control it sweeps, unasked: no panel where it changes nothing
};

// Whether every curve of the panel is the same, bit for bit.
bool allAlike(const MeasuredPanel& panel) {
  // Each curve is held against the first. memcmp, unlike ==, takes identical NaNs as equal and 0
  // and -0 as different. A panel with one curve, or none, counts as alike.
  for (const MeasuredCurve& curve : panel.curves) {
    const std::vector<float>& a = curve.points.out;
    const std::vector<float>& b = panel.curves.front().points.out;
    if (a.size() != b.size() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0) return false;
  }
  return true;
}

// Every way to pick one level from each axis, the last axis changing fastest: two levels of one
// pin and three of another give 6 settings. It starts from one empty setting, so no axes give a
// single setting that overrides nothing.
std::vector<std::vector<std::pair<int, float>>> combinations(const std::vector<std::pair<int, std::vector<float>>>& axes) {
  std::vector<std::vector<std::pair<int, float>>> out{{}};
  for (const auto& [pin, samples] : axes) {
    std::vector<std::vector<std::pair<int, float>>> next;
    for (const auto& partial : out)
      for (float v : samples) {
        auto more = partial;
        more.push_back({pin, v});
        next.push_back(more);
      }
    out = next;
  }
  return out;
}

std::vector<float> samplesOfVolts(const std::vector<double>& levels) {
  std::vector<float> samples;
  for (double v : levels) samples.push_back(volts::toSample(v));
  return samples;
}

// "Drive = 5 V, Tone = 0 V", or in a title "Drive 5 V, Tone 0 V".
std::string labelOf(const std::vector<std::pair<int, float>>& setting, const std::vector<ListedPin>& pins,
                    bool withEquals = true) {
  std::string label;
  for (const auto& [j, v] : setting) {
    std::string one = voltsSetting(printable(pins[j].name), v);
    // Relies on voltsSetting putting " = " between name and value: were it not found, replace
    // would throw out_of_range.
    if (!withEquals) one.replace(one.find(" = "), 3, " ");
    label += (label.empty() ? "" : ", ") + one;
  }
  return label.empty() ? "defaults" : label;
}

// Parses the options, then does the work in a child process. There work() fills the members in a
// fixed order: describe() lists the pins, choosePins() picks the ramp's input and the output,
// planPanels() decides the curves, measure() runs them and write() sends the picture. Pins are
// held as indices into listed_; host_ translates them to the host's indices, which only the sweep
// uses. Each step answers 0 to go on or the exit code to stop with.
class CurveCommand : public Command {
 public:
  CurveCommand() : Command("curve", "LIB", "draws the module's transfer curves as an SVG", kCurveHelp) {}

 protected:
  void declareOptions(CLI::App& command) override {
    command.add_option("LIB", library_);
    // once_ gathers the options that may come only once. They are declared to take the last value,
    // so the parser accepts a repeat and work() can refuse it in its own words. --control is left
    // out because it may come again for another pin.
    once_.push_back(valueOption(command, "-o,--out", "needs a file name", [this](const std::string& text) {
      // SVG is all curve draws: a picture named otherwise would open as nothing.
      if (const std::string extension = extensionOf(text); !extension.empty() && extension != ".svg")
        throw CLI::ValidationError(
            fmt::format("-o {}: the extension names no picture format curve writes; it writes SVG (.svg)", text));
      // Reached by names ending in .svg or having no extension, "-" among them; an empty name is
      // refused just after.
      out_ = text;
      return !text.empty();
    }));
    once_.push_back(textOption(command, "--input", "needs a pin name", inputName_));
    repeatedOption(command, "--control", "needs PIN=L1,L2,...", controls_, parseControl);
    once_.push_back(command
                        .add_option_function<std::string>("--range",
                                                          [this](const std::string& text) {
                                                            // Kept as typed, for checkRamp() to quote: that
                                                            // check also needs the number of points, which may
                                                            // come later on the command line.
                                                            rangeText_ = text;
                                                            // Thrown from here because parseRange has a reason
                                                            // of its own for each failure, where valueOption
                                                            // could give only one fixed text.
                                                            if (const std::string why = parseRange(text, lo_, hi_);
                                                                !why.empty())
                                                              throw CLI::ValidationError("--range", why);
                                                          },
                                                          "needs LO:HI, two levels such as -6:6")
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast));
    once_.push_back(valueOption(command, "--points", "needs a whole number from 2 to 65536",
                                [this](const std::string& text) { return parseWhole(text, 2, 65536, points_); }));
    once_.push_back(timeoutOption(command, timeout_));
    once_.push_back(memoryLimitOption(command));
    command.add_flag("-q,--quiet", quiet_);
  }

  // The library is loaded only in a child; this process reports and writes the picture.
  int run() override {
    // `parent` and `bar` are handed over by address and must live until runInChild returns.
    TextFileFromChild parent(out_, roles());
    ProgressBar bar(reportErr(), !quiet_ && ProgressBar::stderrIsTerminal());
    const CommandChild child{library_, timeout_, 0, &parent, &bar, isStandardStream(out_)};
    return runInChild(child, [this](LibraryVisit& visit) { return work(visit); });
  }

  // Everything that can be refused from the command line alone is refused before the library is
  // loaded, so a typing mistake runs none of its code. The `if (const int failed = ...)` form
  // depends on kExitOk being 0.
  int work(LibraryVisit& visit) {
    if (library_.empty()) return usage("which library? (see modhost curve --help)");
    if (out_.empty()) return usage("where to? -o CURVE.svg is missing");
    if (const std::string why = givenMoreThanOnce(once_); !why.empty()) return usage(why);
    if (const int failed = checkRamp()) return failed;
    // The library counts as an input, so -o naming the library itself is refused here before
    // anything could overwrite it.
    if (const std::string why = roles().check(); !why.empty()) return usage(why);
    // Taken before loading, so the digest is of the file as it stood before any of its code ran.
    const std::string digest = fileSha256(library_);
    visit.step("loading");
    Session session(library_);
    if (const std::string why = unusableLibrary(library_, session); !why.empty()) return complain(why, kExitFailed);
    if (const int failed = describe(visit, session)) return failed;
    if (const int failed = choosePins()) return failed;
    std::vector<PanelPlan> plans;
    if (const int failed = planPanels(plans)) return failed;
    visit.idle();
    std::ostringstream head;
    // The classic locale keeps the decimal point a point and adds no digit grouping, whatever the
    // global locale is.
    head.imbue(std::locale::classic());
    writeCurveSettings(head, settings(digest));
    // Flushed before measuring, so the settings are already out if the library then crashes or
    // runs out of time.
    reportOut() << head.str() << std::flush;
    std::vector<MeasuredPanel> measured;
    if (const int failed = measure(visit, session, plans, measured)) return failed;
    visit.idle();
    return write(curvePicture(measured, printable(listed_[input_].name), printable(listed_[output_].name), lo_, hi_));
  }

 private:
  FileRoles roles() const {
    FileRoles roles;
    roles.inputs.push_back({"the library", library_});
    roles.outputs = {out_};
    return roles;
  }

  // Each point of the ramp its own sample: else points pile up and the picture narrows to nothing.
  int checkRamp() const {
    // The very ramp the options describe is built and must rise at each step. A range whose ends
    // are three floats apart holds 4 samples, so 5 points would repeat one. The negated comparison
    // would also catch a NaN.
    const std::vector<float> ramp = curveRamp(lo_, hi_, static_cast<int>(points_));
    for (size_t i = 1; i < ramp.size(); ++i)
      if (!(ramp[i - 1] < ramp[i]))
        return usage(fmt::format("--range: {}: holds {}, too few for {} points each its own (widen it, or "
                                 "fewer --points)",
                                 rangeText_, plural(static_cast<int64_t>(samplesFromTo(lo_, hi_)), "sample"), points_));
    return kExitOk;
  }

  // The order of the tests matters: j may be -1, and must be ruled out before it indexes host_ and
  // listed_. A pin without a host index is never audio here, since the sweep could not address it.
  bool isAudio(int j, PinDirection direction) const {
    return j >= 0 && host_[j] >= 0 && listed_[j].properties.datatype == PinDatatype::Audio &&
           listed_[j].properties.direction == direction;
  }

  // An input named by an option: answers 0, or the exit code of the refusal.
  int inputByName(const std::string& name, const char* what, int& j) const {
    // `j` is a list index, not a host index, and is overwritten even when the name is refused.
    j = findPin(listed_, name);
    if (j < 0) return usage(std::string(what) + " " + name + ": no such pin (pins: " + pinNames(listed_) + ")");
    if (!isAudio(j, PinDirection::In)) return usage(std::string(what) + " " + name + ": not an audio input of the module");
    return kExitOk;
  }

  int describe(LibraryVisit& visit, Session& session) {
    // This instance serves only to list the pins and is gone when describe() returns, before the
    // first curve is measured. What is kept is the copy in listed_ and description_.
    Instance probe(*session.host);
    if (const std::string why = describeModule(visit, session, probe, false, description_, listed_); !why.empty())
      return unusable(fmt::format("{}: {}", library_, why));
    // Parallel to listed_: the same j indexes both.
    host_ = hostIndices(listed_);
    return kExitOk;
  }

  // The ramp's input (--input, else the first audio input) and the first audio output.
  int choosePins() {
    for (size_t j = 0; j < listed_.size(); ++j) {
      // The test for a negative value keeps the first match; later pins do not replace it.
      if (input_ < 0 && isAudio(static_cast<int>(j), PinDirection::In)) input_ = static_cast<int>(j);
      if (output_ < 0 && isAudio(static_cast<int>(j), PinDirection::Out)) output_ = static_cast<int>(j);
    }
    // Done after the defaults are found, so the named pin replaces the first input. The output has
    // no option and stays the first one.
    if (!inputName_.empty())
      if (const int rc = inputByName(inputName_, "--input", input_); rc != kExitOk) return rc;
    if (input_ < 0 || output_ < 0)
      return unusable(library_ + ": the module needs an audio input and an audio output for a curve");
    return kExitOk;
  }

  // The controls: every audio input but the ramp's.
  std::vector<int> controls() const {
    std::vector<int> found;
    // Depends on input_, so it gives the right list only after choosePins().
    for (size_t j = 0; j < listed_.size(); ++j)
      if (static_cast<int>(j) != input_ && isAudio(static_cast<int>(j), PinDirection::In))
        found.push_back(static_cast<int>(j));
    return found;
  }

  // "Tone at Drive 5 V, Mix 0 V": the others at their defaults.
  std::string sweptTitle(int control) const {
    std::vector<std::pair<int, float>> others;
    // Only the other controls are named, with the defaults they are held at; the swept one heads
    // the title, its levels being the labels of the curves.
    for (int j : controls())
      if (j != control) others.push_back({j, defaultValue(listed_[j])});
    const std::string name = printable(listed_[control].name);
    return others.empty() ? name : name + " at " + labelOf(others, listed_, false);
  }

  // The --control combinations; without them, each control swept with the others at their defaults.
  int planPanels(std::vector<PanelPlan>& plans) const {
    if (!controls_.empty()) {
      std::vector<std::pair<int, std::vector<float>>> axes;
      // Names are resolved to list indices first, so the checks for the ramp's input and for a
      // repeated pin compare pins and not texts.
      for (const Control& c : controls_) {
        int j;
        if (const int rc = inputByName(c.name, "--control", j); rc != kExitOk) return rc;
        if (j == input_) return usage("--control " + c.name + ": that is the input the ramp goes into");
        for (const auto& [other, samples] : axes)
          if (other == j) return usage("--control " + c.name + ": given twice");
        axes.push_back({j, c.samples});
      }
      // The one panel asked for has no title, and its control stays -1: even if all its curves
      // coincide, measure() keeps it.
      plans.push_back({"", combinations(axes)});
    } else {
      // One panel for each control, with the five levels of kControlVolts. Storing j as the
      // control is what lets measure() leave the panel out.
      for (int j : controls()) plans.push_back({sweptTitle(j), combinations({{j, samplesOfVolts(kControlVolts)}}), j});
      // No controls at all: one panel with one empty setting, a single curve at the defaults.
      if (plans.empty()) plans.push_back({"", {{}}});
    }
    for (const PanelPlan& p : plans)
      if (p.settings.size() > kMostCurves)
        return usage(fmt::format("the --control levels give {} curves; a picture tells at most {} apart",
                                 p.settings.size(), kMostCurves));
    return kExitOk;
  }

  CurveSettings settings(const std::string& digest) const {
    // Filled by position, so the order here must follow the fields of CurveSettings.
    CurveSettings settings{library_, digest, description_.name, description_.identifier, listed_[input_].name,
                           listed_[output_].name, lo_, hi_, points_, {}, {}};
    for (int j : controls()) settings.defaults.push_back({listed_[j].name, defaultValue(listed_[j])});
    settings.warnings = levelWarnings();
    return settings;
  }

  // Typed levels beyond what the module reads: the ramp's ends and every --control level.
  std::vector<std::string> levelWarnings() const {
    std::vector<std::string> warnings;
    auto check = [&](const std::string& pin, float sample) {
      // Only collects: a level beyond the range is reported with the settings and still measured.
      if (std::string why = levelBeyondRange(pin, sample); !why.empty())
        warnings.push_back(std::move(why));
    };
    check(listed_[input_].name, lo_);
    check(listed_[input_].name, hi_);
    for (const Control& c : controls_)
      for (float sample : c.samples) check(c.name, sample);
    return warnings;
  }

  CurveSweep sweep() const {
    CurveSweep sweep;
    // From here on pins are host indices; list indices must not reach the sweep.
    sweep.inputPin = host_[input_];
    sweep.outputPin = host_[output_];
    sweep.lo = lo_;
    sweep.hi = hi_;
    sweep.points = static_cast<int>(points_);
    for (size_t j = 0; j < listed_.size(); ++j) {
      if (host_[j] < 0) continue;
      const auto at = static_cast<size_t>(host_[j]);
      // Host indices rise through the list from 0, so the vector grows by one entry for each
      // audio-side pin and leaves no gaps.
      if (sweep.staticValues.size() <= at) sweep.staticValues.resize(at + 1);
      sweep.staticValues[at] = defaultValue(listed_[j]);
    }
    return sweep;
  }

  // A panel of a control that draws the same curve at every level is left
  // out; with none left, one curve at the defaults.
  int measure(LibraryVisit& visit, Session& session, const std::vector<PanelPlan>& plans,
              std::vector<MeasuredPanel>& measured) {
    // Shared by all curves: it holds every pin at its default, and a setting passes only the
    // levels that differ from that.
    const CurveSweep base = sweep();
    int64_t curves = 0, done = 0;
    // Counted beforehand so that progress has its total from the first curve on.
    for (const PanelPlan& plan : plans) curves += static_cast<int64_t>(plan.settings.size());
    for (const PanelPlan& plan : plans) {
      MeasuredPanel panel{plan.title, {}};
      for (const auto& setting : plan.settings) {
        std::vector<std::pair<int, float>> levels;
        for (const auto& [j, v] : setting) levels.push_back({host_[j], v});
        const std::string label = labelOf(setting, listed_);
        // The step is named with the curve's label before the call is made, so a call that never
        // returns can be told by its curve.
        CurvePoints points = sweepCurve(*session.host, base, levels, [&](const char* what) {
          visit.step(std::string(what) + " for the curve " + label);
        });
        // One failed curve ends the command: no picture is sent, not even of the curves already
        // measured.
        if (!points.failure.empty()) return unusable(library_ + ": curve " + label + ": " + points.failure);
        panel.curves.push_back({label, std::move(points)});
        sendProgress(++done, curves);
      }
      // Only panels planned without --control carry an index here; the names left out go to the
      // closing report.
      if (plan.control >= 0 && allAlike(panel))
        alike_.push_back(listed_[plan.control].name);
      else
        measured.push_back(panel);
    }
    // Recurses once at most: the plan given here has no control, so its panel is always kept and
    // `measured` cannot come back empty.
    if (measured.empty()) return measure(visit, session, {{"", {{}}}}, measured);
    return kExitOk;
  }

  int write(const CurvePicture& picture) const {
    // Decided before anything is sent, so a module without a finite output leaves no picture
    // behind.
    if (picture.empty())
      return unusable(library_ + ": the module's output is not finite anywhere on the ramp; there is nothing to draw");
    const std::string title =
        printable(description_.name) + ": " + printable(listed_[output_].name) + " over " + printable(listed_[input_].name);
    // What follows is heard only once the parent has put the picture in place.
    sendTextFile(svgPlot(title, picture.panels, 960, 520));
    std::ostringstream done;
    done.imbue(std::locale::classic());
    // The report names what was drawn and also the controls in alike_, which would otherwise be
    // missing from the picture without a word.
    writeCurveOutcome(done, shownOutput(out_), points_, picture, alike_);
    reportOut() << done.str();
    return kExitOk;
  }

  // The text must state the same range as the defaults of lo_ and hi_, since checkRamp() quotes it
  // when --range is not given.
  std::string library_, out_, inputName_, rangeText_ = "-6:6";
  std::vector<Control> controls_;
  // Held as samples, not volts: with 10 V as the sample 1.0, these are -0.6 and 0.6.
  float lo_ = volts::toSample(-6), hi_ = volts::toSample(6);
  int64_t points_ = 401;
  double timeout_ = 10;
  bool quiet_ = false;
  // The parser owns the options; these pointers are valid only as long as it lives.
  std::vector<const CLI::Option*> once_;
  Description description_;
  std::vector<ListedPin> listed_;
  std::vector<int> host_;
  // Both are -1 until choosePins() succeeds; the steps after it index listed_ and host_ with them
  // unchecked.
  int input_ = -1, output_ = -1;  // list indices
  std::vector<std::string> alike_;  // controls left without a panel
};
}  // namespace

std::unique_ptr<Command> makeCurveCommand() { return std::make_unique<CurveCommand>(); }
