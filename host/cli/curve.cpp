// modhost curve: the module's transfer curves, measured through its process entry, as an SVG.
#include <iostream>
#include <locale>
#include <sstream>

#include "host/cli/cli.h"
#include "host/cli/command_support.h"
#include "host/isolation/crash_guard.h"
#include "host/hosting/curve_sweep.h"
#include "host/text/format.h"
#include "host/media/sha256.h"
#include "host/media/svg_plot.h"

namespace {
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

struct Control {
  std::string name;
  std::vector<double> values;
};

struct CurveOptions {
  std::string library, out, input;
  std::vector<Control> controls;
  double lo = -1, hi = 1;
  int64_t points = 401;
  double timeout = 10;
};

int usage(const std::string& text) { return complain("curve: " + text, kExitUsage); }
int unusable(const std::string& text) { return complain("curve: " + text, kExitFailed); }

bool parseList(const std::string& text, std::vector<double>& values) {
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

int parse(const Args& args, CurveOptions& o, bool& help) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      help = true;
      return kExitOk;
    } else if (a == "-o" || a == "--out") {
      if (!value(o.out) || o.out.empty()) return usage("-o needs a file name");
    } else if (a == "--input") {
      if (!value(o.input) || o.input.empty()) return usage("--input needs a pin name");
    } else if (a == "--control") {
      const size_t eq = value(v) ? v.find('=') : std::string::npos;
      Control c;
      if (eq == std::string::npos || eq == 0 || !parseList(v.substr(eq + 1), c.values))
        return usage("--control needs PIN=V1,V2,... with finite numbers");
      c.name = v.substr(0, eq);
      o.controls.push_back(c);
    } else if (a == "--range") {
      const size_t colon = value(v) ? v.find(':', 1) : std::string::npos;
      if (colon == std::string::npos || !parseNumber(v.substr(0, colon), o.lo) ||
          !parseNumber(v.substr(colon + 1), o.hi) || !(o.lo < o.hi))
        return usage("--range needs LO:HI, two finite numbers with LO below HI");
    } else if (a == "--points") {
      if (!value(v) || !parseWhole(v, 2, 65536, o.points)) return usage("--points needs a whole number from 2 to 65536");
    } else if (a == "--timeout") {
      if (!value(v) || !parseNumber(v, o.timeout) || o.timeout <= 0 || o.timeout > 3600)
        return usage("--timeout needs seconds above 0 and at most 3600");
    } else if (a.rfind("-", 0) == 0) {
      return usage("unknown option '" + a + "' (see modhost curve --help)");
    } else if (o.library.empty()) {
      o.library = a;
    } else {
      return usage("one library at a time ('" + a + "' is one too many)");
    }
  }
  if (o.library.empty()) return usage("which library? (see modhost curve --help)");
  if (o.out.empty()) return usage("where to? -o CURVE.svg is missing");
  return kExitOk;
}

// One panel's settings: each a list of (list index, value).
struct PanelPlan {
  std::string title;
  std::vector<std::vector<std::pair<int, float>>> settings;
};

std::vector<std::vector<std::pair<int, float>>> combinations(const std::vector<std::pair<int, std::vector<double>>>& axes) {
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
  for (const auto& [j, v] : setting) label += (label.empty() ? "" : ", ") + pins[j].name + " = " + formatFloat(v);
  return label.empty() ? "defaults" : label;
}
}  // namespace

int curveCommand(const Args& args) {
  CurveOptions o;
  bool help = false;
  if (const int rc = parse(args, o, help); rc != kExitOk || help) {
    if (help) std::cout << kHelp;
    return rc;
  }
  FileRoles roles;
  roles.inputs.push_back({"the library", o.library});
  roles.outputs = {o.out};
  if (const std::string why = roles.check(); !why.empty()) return usage(why);

  const std::string digest = sha256OfFile(o.library);
  guardLibraryVisit(o.timeout);
  Session session(o.library);
  if (const std::string why = unusableLibrary(o.library, session); !why.empty()) return complain(why, kExitFailed);
  setCrashStep("getModuleProperties");
  const Description& d = session.host->description();
  if (d.answer != 1) return unusable(o.library + ": getModuleProperties(0) answered " + formatInt(d.answer) + ", not 1");
  setCrashStep("makeModule and the pin list");
  std::vector<ListedPin> pins;
  {
    Instance probe(*session.host);
    if (!probe.create(false)) return unusable(o.library + ": makeModule(0, 1, ...) answered null");
    pins = probe.listPins();
  }
  const std::vector<int> host = hostIndices(pins);
  auto isAudio = [&](int j, PinDirection direction) {
    return j >= 0 && host[j] >= 0 && pins[j].properties.datatype == PinDatatype::Audio &&
           pins[j].properties.direction == direction;
  };
  auto pinByName = [&](const std::string& name, const char* what, int& j) {
    j = findPin(pins, name);
    if (j < 0) return usage(std::string(what) + " " + name + ": no such pin (pins: " + pinNames(pins) + ")");
    if (!isAudio(j, PinDirection::In)) return usage(std::string(what) + " " + name + ": not an audio input of the module");
    return kExitOk;
  };

  int input = -1, output = -1;
  for (size_t j = 0; j < pins.size(); ++j) {
    if (input < 0 && isAudio(static_cast<int>(j), PinDirection::In)) input = static_cast<int>(j);
    if (output < 0 && isAudio(static_cast<int>(j), PinDirection::Out)) output = static_cast<int>(j);
  }
  if (!o.input.empty())
    if (const int rc = pinByName(o.input, "--input", input); rc != kExitOk) return rc;
  if (input < 0 || output < 0) return unusable(o.library + ": the module needs an audio input and an audio output for a curve");

  std::vector<PanelPlan> plans;
  if (!o.controls.empty()) {
    std::vector<std::pair<int, std::vector<double>>> axes;
    for (const Control& c : o.controls) {
      int j;
      if (const int rc = pinByName(c.name, "--control", j); rc != kExitOk) return rc;
      if (j == input) return usage("--control " + c.name + ": that is the input the ramp goes into");
      axes.push_back({j, c.values});
    }
    plans.push_back({"", combinations(axes)});
  } else if (const int curve = findPin(pins, "Curve"), squeeze = findPin(pins, "Squeeze");
             isAudio(curve, PinDirection::In) && isAudio(squeeze, PinDirection::In) && curve != input && squeeze != input) {
    const std::vector<double> grid{-0.5, -0.25, 0, 0.25, 0.5};
    plans.push_back({"Squeeze at Curve 0", combinations({{curve, {0.0}}, {squeeze, grid}})});
    plans.push_back({"Curve at Squeeze 0", combinations({{squeeze, {0.0}}, {curve, grid}})});
  } else {
    plans.push_back({"", {{}}});
  }
  size_t curves = 0;
  for (const PanelPlan& p : plans) curves += p.settings.size();
  if (curves > 64) return usage("the controls give " + formatInt(static_cast<int64_t>(curves)) + " curves; at most 64 fit one picture");

  CurveSweep sweep;
  sweep.inputPin = host[input];
  sweep.outputPin = host[output];
  sweep.lo = o.lo;
  sweep.hi = o.hi;
  sweep.points = static_cast<int>(o.points);
  for (size_t j = 0; j < pins.size(); ++j) {
    if (host[j] < 0) continue;
    if (sweep.staticValues.size() <= static_cast<size_t>(host[j])) sweep.staticValues.resize(static_cast<size_t>(host[j]) + 1);
    sweep.staticValues[static_cast<size_t>(host[j])] = defaultValue(pins[j]);
  }
  endLibraryVisit();

  std::ostringstream head;
  head.imbue(std::locale::classic());
  head << "modhost curve " << o.library << "\nsha256   " << digest << "\nmodule   " << printable(d.name) << " ("
       << printable(d.identifier) << ")\nramp     " << printable(pins[input].name) << " from " << formatDouble(o.lo)
       << " to " << formatDouble(o.hi) << " in " << o.points << " points (one block)\noutput   "
       << printable(pins[output].name) << "\n";
  std::string others;
  for (size_t j = 0; j < pins.size(); ++j)
    if (static_cast<int>(j) != input && isAudio(static_cast<int>(j), PinDirection::In))
      others += (others.empty() ? "" : ", ") + pins[j].name + " = " + formatFloat(defaultValue(pins[j]));
  if (!others.empty()) head << "defaults " << others << "\n";
  std::cout << head.str() << std::flush;

  guardLibraryVisit(o.timeout);
  std::vector<PlotPanel> panels;
  for (const PanelPlan& plan : plans) {
    PlotPanel panel{plan.title, printable(pins[input].name), printable(pins[output].name), {}};
    for (const auto& setting : plan.settings) {
      std::vector<std::pair<int, float>> controls;
      for (const auto& [j, v] : setting) controls.push_back({host[j], v});
      const std::string label = labelOf(setting, pins);
      const CurvePoints points = sweepCurve(*session.host, sweep, controls, [&](const char* what) {
        setCrashStep(stepText(std::string(what) + " for the curve " + label));
      });
      if (!points.failure.empty()) return unusable(o.library + ": curve " + label + ": " + points.failure);
      PlotSeries series{label, {}};
      for (size_t i = 0; i < points.in.size(); ++i) series.points.push_back({points.in[i], points.out[i]});
      panel.series.push_back(series);
    }
    panels.push_back(panel);
  }
  setCrashStep(nullptr);
  endLibraryVisit();

  const std::string title = printable(d.name) + ": " + printable(pins[output].name) + " over " + printable(pins[input].name);
  if (const std::string why = writeTextFile(o.out, svgPlot(title, panels)); !why.empty())
    return usage("cannot write " + o.out + ": " + why);
  std::cout << "wrote " << o.out << ": " << panels.size() << " panel" << (panels.size() > 1 ? "s" : "") << ", "
            << curves << " curve" << (curves > 1 ? "s" : "") << " of " << o.points << " points\n";
  for (const PlotPanel& p : panels) {
    if (!p.title.empty()) std::cout << "  " << p.title << "\n";
    for (const PlotSeries& s : p.series) std::cout << "    " << s.label << "\n";
  }
  return kExitOk;
}
