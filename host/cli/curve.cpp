// modhost curve: the module's transfer curves, measured through its process entry, as an SVG.
#include <fmt/format.h>

#include <iostream>
#include <locale>
#include <sstream>

#include "host/cli/command.h"
#include "host/isolation/command_child.h"
#include "host/cli/command_support.h"
#include "host/hosting/curve_sweep.h"
#include "host/isolation/crash_guard.h"
#include "host/loading/sha256.h"
#include "host/media/svg_plot.h"
#include "host/reports/render.h"
#include "host/text/format.h"

namespace {
// Measures how a module's first audio output follows a ramp on one of its audio inputs, and draws
// the curves as an SVG. work() runs in a child process as a row of stages: check options and
// paths, describe the module, choose pins, plan panels, measure, write. A stage answers 0 to go
// on, or an exit code that ends the command. The stages share listed_, host_, input_ and output_,
// so describe() must run before choosePins(), and that before planPanels(), settings() and
// sweep(). Plans hold list indices until measure() turns them into host indices.
const char kHelp[] =
    "usage: modhost curve LIB -o CURVE.svg [options]\n"
    "\n"
    "Measures the transfer curve of the module in LIB: for each combination of\n"
    "control values, a fresh instance gets the controls as static inputs and a\n"
    "ramp streamed into the input, and its first audio output is read back.\n"
    "The family of curves is drawn as one SVG (800 x 600, scalable). Without\n"
    "--control, a module with the pins Curve and Squeeze gets two panels:\n"
    "Squeeze values at Curve 0, and Curve values at Squeeze 0; any other\n"
    "module one curve at its defaults.\n"
    "\n"
    "  -o CURVE.svg           where the picture goes\n"
    "  --input PIN            the input the ramp goes into (default: the first\n"
    "                         audio input)\n"
    "  --control PIN=V1,V2..  values of a control input; several --control\n"
    "                         options give every combination\n"
    "  --range LO:HI          the ramp's first and last value (default -1:1)\n"
    "  --points N             points per curve, 2 to 65536 (default 401)\n"
    "  --timeout SEC          time limit of each call into the library, above 0\n"
    "                         and at most 3600 (default 10)\n";

// The name is only looked up in planPanels(), because options are parsed before the library is
// loaded. An accepted Control holds at least one value, so no axis given to combinations() is
// empty.
struct Control {
  std::string name;
  std::vector<double> values;
};

// usage() answers for what was typed, unusable() for what the module is or does; they differ in
// the exit code, which the stages hand on unchanged.
int usage(const std::string& text) { return complain("curve: " + text, kExitUsage); }
int unusable(const std::string& text) { return complain("curve: " + text, kExitFailed); }

bool parseList(const std::string& text, std::vector<double>& values) {
  // For "0,0.5" the first comma is at 1, so "0" is read and `at` becomes 2; the rest, "0.5", has
  // no comma and ends the list. After a trailing comma substr gives an empty text, which is no
  // number, so "1," is refused.
  size_t at = 0;
  while (true) {
    const size_t end = text.find(',', at);
    double v;
    if (!parseNumber(text.substr(at, end - at), v)) return false;
    values.push_back(v);
    if (end == std::string::npos) return true;
    at = end + 1;
  }
}

// Answers why the text is no control setting; empty when it is one.
std::string parseControl(const std::string& text, Control& c) {
  // The name must have at least one character. A refusal can leave some values in c, which does
  // not matter: repeatedOption throws before it stores the item.
  const size_t eq = text.find('=');
  if (eq != std::string::npos && eq > 0 && parseList(text.substr(eq + 1), c.values)) {
    c.name = text.substr(0, eq);
    return "";
  }
  return text + ": needs PIN=V1,V2,... with finite numbers";
}

bool parseRange(const std::string& text, double& lo, double& hi) {
  // The search starts at 1, so LO cannot be empty: ":5" finds no colon and is refused. "-1:1"
  // splits at 2 into -1 and 1. Equal ends are refused too, as the ramp would have no width.
  const size_t colon = text.find(':', 1);
  return colon != std::string::npos && parseNumber(text.substr(0, colon), lo) &&
         parseNumber(text.substr(colon + 1), hi) && lo < hi;
}

// One panel's settings: each a list of (list index, value).
struct PanelPlan {
  std::string title;
  // An empty inner list is still one curve, the one with every control at its default; an empty
  // outer list would be a panel without curves.
  std::vector<std::vector<std::pair<int, float>>> settings;
};

std::vector<std::vector<std::pair<int, float>>> combinations(const std::vector<std::pair<int, std::vector<double>>>& axes) {
  // Starts from one empty setting, not from none, or the product would stay empty. Each axis
  // replaces every partial setting by one copy per value, so the last axis changes fastest: {0, 1}
  // and {5, 6} give (0,5), (0,6), (1,5), (1,6).
  std::vector<std::vector<std::pair<int, float>>> out{{}};
  for (const auto& [pin, values] : axes) {
    std::vector<std::vector<std::pair<int, float>>> next;
    for (const auto& partial : out)
      for (double v : values) {
        auto more = partial;
        more.push_back({pin, static_cast<float>(v)});
        next.push_back(more);
      }
    out = next;
  }
  return out;
}

std::string labelOf(const std::vector<std::pair<int, float>>& setting, const std::vector<ListedPin>& pins) {
  std::string label;
  // Here j indexes the listed pins, not the host's, so a label must be made from the setting
  // before its indices are translated.
  for (const auto& [j, v] : setting) label += (label.empty() ? "" : ", ") + pins[j].name + " = " + formatFloat(v);
  return label.empty() ? "defaults" : label;
}

class CurveCommand : public Command {
 public:
  CurveCommand() : Command("curve", "LIB", "draws the module's transfer curves as an SVG", kHelp) {}

 protected:
  void declareOptions(CLI::App& command) override {
    command.add_option("LIB", library_);
    textOption(command, "-o,--out", "needs a file name", out_);
    textOption(command, "--input", "needs a pin name", inputName_);
    repeatedOption(command, "--control", controls_, parseControl);
    valueOption(command, "--range", "needs LO:HI, two finite numbers with LO below HI",
                [this](const std::string& text) { return parseRange(text, lo_, hi_); });
    valueOption(command, "--points", "needs a whole number from 2 to 65536",
                [this](const std::string& text) { return parseWhole(text, 2, 65536, points_); });
    timeoutOption(command, timeout_);
  }

  // The library is loaded only in a child; this process reports.
  int run() override { return runInChild({library_, timeout_}, [this] { return work(); }); }

  int work() {
    if (library_.empty()) return usage("which library? (see modhost curve --help)");
    if (out_.empty()) return usage("where to? -o CURVE.svg is missing");
    // Checked before the library is loaded, so that a bad output path costs no measurement and an
    // output naming the library itself is refused.
    FileRoles roles;
    roles.inputs.push_back({"the library", library_});
    roles.outputs = {out_};
    if (const std::string why = roles.check(); !why.empty()) return usage(why);
    const std::string digest = fileSha256(library_);
    guardLibraryVisit(timeout_);
    Session session(library_);
    if (const std::string why = unusableLibrary(library_, session); !why.empty()) return complain(why, kExitFailed);
    if (const int failed = describe(session)) return failed;
    if (const int failed = choosePins()) return failed;
    std::vector<PanelPlan> plans;
    if (const int failed = planPanels(plans)) return failed;
    setCrashStep(nullptr);
    // The settings go to the real standard output, between two stretches in which the library's
    // own output is diverted. The flush matters: text still buffered at the next divert would come
    // out in the wrong place. It also puts the settings out before a measurement that may crash.
    restoreStdout();
    std::ostringstream head;
    head.imbue(std::locale::classic());
    writeCurveSettings(head, settings(digest));
    std::cout << head.str() << std::flush;
    divertLibraryStdout();
    std::vector<PlotPanel> panels;
    if (const int failed = measure(session, plans, panels)) return failed;
    setCrashStep(nullptr);
    // From here on only the measured points are used, so the library visit can end before the file
    // is written.
    endLibraryVisit();
    return write(panels);
  }

 private:
  bool isAudio(int j, PinDirection direction) const {
    // The order of the tests counts: j may be negative when findPin found nothing, and host_ and
    // listed_ must not be indexed then. A pin without a host index is refused because the sweep
    // could not address it.
    return j >= 0 && host_[j] >= 0 && listed_[j].properties.datatype == PinDatatype::Audio &&
           listed_[j].properties.direction == direction;
  }

  // An input named by an option: answers 0, or the exit code of the refusal.
  int inputByName(const std::string& name, const char* what, int& j) const {
    // j is overwritten even when the name is refused, so a caller must stop on a nonzero answer.
    j = findPin(listed_, name);
    if (j < 0) return usage(std::string(what) + " " + name + ": no such pin (pins: " + pinNames(listed_) + ")");
    if (!isAudio(j, PinDirection::In)) return usage(std::string(what) + " " + name + ": not an audio input of the module");
    return kExitOk;
  }

  int describe(Session& session) {
    // The probe only serves to list the pins and is gone when this method returns. host_ is built
    // from listed_ and runs parallel to it, index for index.
    Instance probe(*session.host);
    if (const std::string why = describeModule(session, probe, false, description_, listed_); !why.empty())
      return unusable(fmt::format("{}: {}", library_, why));
    host_ = hostIndices(listed_);
    return kExitOk;
  }

  // The ramp's input (--input, else the first audio input) and the first audio output.
  int choosePins() {
    // The first match wins because an index is taken only while it is still negative. A named
    // input then replaces the default one, and the check for missing pins comes last so that it
    // covers both cases.
    for (size_t j = 0; j < listed_.size(); ++j) {
      if (input_ < 0 && isAudio(static_cast<int>(j), PinDirection::In)) input_ = static_cast<int>(j);
      if (output_ < 0 && isAudio(static_cast<int>(j), PinDirection::Out)) output_ = static_cast<int>(j);
    }
    if (!inputName_.empty())
      if (const int rc = inputByName(inputName_, "--input", input_); rc != kExitOk) return rc;
    if (input_ < 0 || output_ < 0)
      return unusable(library_ + ": the module needs an audio input and an audio output for a curve");
    return kExitOk;
  }

  // The --control combinations; without them, Warpel's two families or one curve at the defaults.
  int planPanels(std::vector<PanelPlan>& plans) const {
    if (!controls_.empty()) {
      std::vector<std::pair<int, std::vector<double>>> axes;
      for (const Control& c : controls_) {
        int j;
        if (const int rc = inputByName(c.name, "--control", j); rc != kExitOk) return rc;
        // A control is held static through a sweep, so the ramp's own input cannot be one.
        if (j == input_) return usage("--control " + c.name + ": that is the input the ramp goes into");
        axes.push_back({j, c.values});
      }
      plans.push_back({"", combinations(axes)});
    } else if (const int curve = findPin(listed_, "Curve"), squeeze = findPin(listed_, "Squeeze");
               isAudio(curve, PinDirection::In) && isAudio(squeeze, PinDirection::In) && curve != input_ &&
               squeeze != input_) {
      // Samples, not volts. Each panel holds one control at 0 and steps the other through five
      // values, which makes ten curves in all.
      const std::vector<double> grid{-0.5, -0.25, 0, 0.25, 0.5};
      plans.push_back({"Squeeze at Curve 0", combinations({{curve, {0.0}}, {squeeze, grid}})});
      plans.push_back({"Curve at Squeeze 0", combinations({{squeeze, {0.0}}, {curve, grid}})});
    } else {
      // One setting without controls, hence a single curve labelled "defaults".
      plans.push_back({"", {{}}});
    }
    size_t curves = 0;
    // The limit is on the sum over the panels: controls with 5, 5 and 3 values give 75 curves and
    // are refused.
    for (const PanelPlan& p : plans) curves += p.settings.size();
    if (curves > 64)
      return usage(fmt::format("the controls give {} curves; at most 64 fit one picture", curves));
    return kExitOk;
  }

  CurveSettings settings(const std::string& digest) const {
    // The braces fill CurveSettings by position, so this order must follow its fields. The
    // defaults are then joined to one text, and they include pins that --control overrides.
    CurveSettings settings{library_, digest, description_.name, description_.identifier, listed_[input_].name,
                           listed_[output_].name, lo_, hi_, points_, ""};
    for (size_t j = 0; j < listed_.size(); ++j)
      if (static_cast<int>(j) != input_ && isAudio(static_cast<int>(j), PinDirection::In))
        settings.defaults += (settings.defaults.empty() ? "" : ", ") + listed_[j].name + " = " +
                             formatFloat(defaultValue(listed_[j]));
    return settings;
  }

  CurveSweep sweep() const {
    CurveSweep sweep;
    sweep.inputPin = host_[input_];
    sweep.outputPin = host_[output_];
    sweep.lo = lo_;
    sweep.hi = hi_;
    sweep.points = static_cast<int>(points_);
    for (size_t j = 0; j < listed_.size(); ++j) {
      if (host_[j] < 0) continue;
      const auto at = static_cast<size_t>(host_[j]);
      // staticValues is indexed by host index, which need not follow the list order, so it grows
      // on demand: a first pin with host index 3 makes it 4 long.
      if (sweep.staticValues.size() <= at) sweep.staticValues.resize(at + 1);
      sweep.staticValues[at] = defaultValue(listed_[j]);
    }
    return sweep;
  }

  int measure(Session& session, const std::vector<PanelPlan>& plans, std::vector<PlotPanel>& panels) const {
    const CurveSweep base = sweep();
    for (const PanelPlan& plan : plans) {
      PlotPanel panel{plan.title, printable(listed_[input_].name), printable(listed_[output_].name), {}};
      for (const auto& setting : plan.settings) {
        std::vector<std::pair<int, float>> controls;
        // sweepCurve addresses pins by host index. The defaults come in `base`, shared by all
        // curves, and only the settings of this curve are passed beside it.
        for (const auto& [j, v] : setting) controls.push_back({host_[j], v});
        const std::string label = labelOf(setting, listed_);
        const CurvePoints points = sweepCurve(*session.host, base, controls, [&](const char* what) {
          setCrashStep(stepText(std::string(what) + " for the curve " + label));
        });
        // One failed curve ends the command, and since the file is written only after measure()
        // succeeds, no picture with missing curves is left behind.
        if (!points.failure.empty()) return unusable(library_ + ": curve " + label + ": " + points.failure);
        PlotSeries series{label, {}};
        for (size_t i = 0; i < points.in.size(); ++i) series.points.push_back({points.in[i], points.out[i]});
        panel.series.push_back(series);
      }
      panels.push_back(panel);
    }
    return kExitOk;
  }

  int write(const std::vector<PlotPanel>& panels) const {
    const std::string title =
        printable(description_.name) + ": " + printable(listed_[output_].name) + " over " + printable(listed_[input_].name);
    if (const std::string why = writeTextFile(out_, svgPlot(title, panels)); !why.empty())
      return complain(why, kExitUnwritten);
    std::vector<std::pair<std::string, std::vector<std::string>>> labels;
    for (const PlotPanel& p : panels) {
      labels.push_back({p.title, {}});
      for (const PlotSeries& series : p.series) labels.back().second.push_back(series.label);
    }
    std::ostringstream done;
    // The classic locale keeps a global locale from changing the decimal point or grouping digits
    // in the report.
    done.imbue(std::locale::classic());
    writeCurveOutcome(done, out_, points_, labels);
    std::cout << done.str();
    return kExitOk;
  }

  std::string library_, out_, inputName_;
  std::vector<Control> controls_;
  // These starting values are what applies when an option is absent, and kHelp states them as the
  // defaults, so change both together.
  double lo_ = -1, hi_ = 1;
  int64_t points_ = 401;
  double timeout_ = 10;
  Description description_;
  std::vector<ListedPin> listed_;
  std::vector<int> host_;
  // -1 means not chosen yet; choosePins() relies on it.
  int input_ = -1, output_ = -1;  // list indices
};
}  // namespace

std::unique_ptr<Command> makeCurveCommand() { return std::make_unique<CurveCommand>(); }
