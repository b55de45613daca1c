// modhost render: one instance offline, sound files in and out.
#include <cmath>
#include <iostream>
#include <locale>
#include <sstream>

#include "host/cli/cli.h"
#include "host/cli/command_support.h"
#include "host/isolation/crash_guard.h"
#include "host/text/format.h"
#include "host/media/sha256.h"
#include "host/media/sound_file.h"
#include "host/cli/progress.h"
#include "host/hosting/render.h"

namespace {
// The limits and defaults quoted here are restated from parse and RenderOptions; a change to one
// needs the other.
const char kHelp[] =
    "usage: modhost render LIB -o OUT.wav [options]\n"
    "\n"
    "Runs one instance of the module in LIB offline, as a host runs it in a\n"
    "patch: pins enumerated, buffers written, sample rate and block size told,\n"
    "stream status sent (a constant input is static; a sound streams until it\n"
    "ends, then stops at 0), sleep honoured, the clock moved on. Every audio\n"
    "output becomes a channel of OUT.wav (32-bit float); the values the GUI\n"
    "part publishes on float pins go to OUT.value.csv (sample, pin, value).\n"
    "\n"
    "  -o OUT.wav           where the audio outputs go\n"
    "  --in IN.wav          feeds the first audio input\n"
    "  --pin NAME=VALUE     an input by its name (as info prints it): a number,\n"
    "  --pin NAME=FILE.wav  or a sound file; inputs not named get their default\n"
    "  --rate R             sample rate in Hz, 1 to 768000 (default: that of\n"
    "                       --in, else 48000)\n"
    "  --block N            block size, 1 to 65536 (default 256)\n"
    "  --seconds S          length, above 0 and at most 3600 (default: the\n"
    "                       longest sound, else 1)\n"
    "  --timeout SEC        time limit of each call into the library, above 0\n"
    "                       and at most 3600 (default 10)\n";

// One --pin option. text is what follows the first '='; value counts only when isFile is false.
struct PinArgument {
  std::string name, text;
  bool isFile = false;
  double value = 0;
};

// The zeros of rate and seconds mean "not given". parse refuses 0 for both options, so a user's
// value can't be mistaken for that mark.
struct RenderOptions {
  std::string library, out, in;
  std::vector<PinArgument> pins;
  int64_t rate = 0;  // 0: from --in, else 48000
  int64_t block = 256;
  double seconds = 0;  // 0: from the sounds
  double timeout = 10;
};

// A value names a file when it has a path separator or an extension; else it must be a number.
bool looksLikeFile(const std::string& text) {
  if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos) return true;
  // A letter must follow the last dot: "kick.wav" is a file, while "0.5" and "5." go on to the
  // number test.
  const size_t dot = text.rfind('.');
  return dot != std::string::npos && dot + 1 < text.size() &&
         std::isalpha(static_cast<unsigned char>(text[dot + 1])) != 0;
}

// Both helpers complain and hand back the exit code, so a caller can leave with one return
// statement.
int usage(const std::string& text) { return complain("render: " + text, kExitUsage); }
int unusable(const std::string& text) { return complain("render: " + text, kExitFailed); }

// Only a .wav ending is dropped, in upper or lower case: "Out.WAV" gives "Out.value.csv",
// "out.flac" gives "out.flac.value.csv". A bare ".wav" has no base name and is kept whole.
std::string csvPathFor(const std::string& out) {
  std::string base = out;
  if (base.size() > 4) {
    std::string tail = base.substr(base.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".wav") base.resize(base.size() - 4);
  }
  return base + ".value.csv";
}

// 72000 frames at 48000 Hz are 1.5 seconds. The rate must not be 0, so this is called after the
// fallback rate is set.
std::string seconds(int64_t frames, int64_t rate) {
  return formatDouble(static_cast<double>(frames) / static_cast<double>(rate)) + " s";
}

// Walks the arguments once, left to right. A later option replaces an earlier one of the same
// name, except --pin, which adds up. Errors are already reported when this returns; --help ends
// the walk at once with kExitOk and help set, before the library and -o are asked for.
int parse(const Args& args, RenderOptions& o, bool& help) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so the loop doesn't read it again as an option.
    // It is taken whatever it starts with; false means the command line has ended.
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
    } else if (a == "--in") {
      if (!value(o.in) || o.in.empty()) return usage("--in needs a sound file");
    } else if (a == "--pin") {
      // A missing argument and a missing '=' both end up as npos and share one message. The first
      // '=' splits, so a file name may hold another one: "gain=a=b.wav" names pin "gain" and file
      // "a=b.wav".
      const size_t eq = value(v) ? v.find('=') : std::string::npos;
      if (eq == std::string::npos || eq == 0) return usage("--pin needs NAME=VALUE or NAME=FILE.wav");
      PinArgument pin{v.substr(0, eq), v.substr(eq + 1)};
      pin.isFile = looksLikeFile(pin.text);
      if (!pin.isFile && !parseNumber(pin.text, pin.value))
        return usage("--pin " + v + ": '" + pin.text + "' is not a finite number (nor a sound file name)");
      o.pins.push_back(pin);
    } else if (a == "--rate") {
      if (!value(v) || !parseWhole(v, 1, 768000, o.rate)) return usage("--rate needs a whole number of Hz from 1 to 768000");
    } else if (a == "--block") {
      if (!value(v) || !parseWhole(v, 1, 65536, o.block)) return usage("--block needs a whole number from 1 to 65536");
    } else if (a == "--seconds") {
      if (!value(v) || !parseNumber(v, o.seconds) || o.seconds <= 0 || o.seconds > 3600)
        return usage("--seconds needs a number above 0 and at most 3600");
    } else if (a == "--timeout") {
      if (!value(v) || !parseNumber(v, o.timeout) || o.timeout <= 0 || o.timeout > 3600)
        return usage("--timeout needs seconds above 0 and at most 3600");
    } else if (a.rfind("-", 0) == 0) {
      // Stands after the known options and before the library, so a mistyped option isn't taken
      // for a library path.
      return usage("unknown option '" + a + "' (see modhost render --help)");
    } else if (o.library.empty()) {
      o.library = a;
    } else {
      return usage("one library at a time ('" + a + "' is one too many)");
    }
  }
  if (o.library.empty()) return usage("which library? (see modhost render --help)");
  if (o.out.empty()) return usage("where to? -o OUT.wav is missing");
  return kExitOk;
}

// Each float output's values, one line each: sample, pin name, value.
std::string csvOf(const RenderResult& result, const std::vector<ListedPin>& pins) {
  std::string text = "sample,pin,value\n";
  for (const PublishedValue& v : result.published) {
    // v.pin is an index into the pin list. One outside the list is printed as its number instead
    // of being used to index.
    const std::string name = v.pin >= 0 && v.pin < static_cast<int>(pins.size()) ? pins[v.pin].name : formatInt(v.pin);
    text += formatInt(v.frame) + "," + name + "," + formatFloat(v.value) + "\n";
  }
  return text;
}
}  // namespace

// Works in three stages: options and file names are checked, the library is loaded and its pins
// bound to sources, then the render runs and its files are written. An error in an early stage
// returns before the module has processed a sample.
int renderCommand(const Args& args) {
  RenderOptions o;
  bool help = false;
  // With --help rc is kExitOk, so help is tested as well to stop here.
  if (const int rc = parse(args, o, help); rc != kExitOk || help) {
    if (help) std::cout << kHelp;
    return rc;
  }
  // The CSV path is worked out before the pins are known, so the clash check below covers it even
  // if the module turns out to have no float output.
  const std::string csvPath = csvPathFor(o.out);
  FileRoles roles;
  roles.inputs.push_back({"the library", o.library});
  roles.inputs.push_back({"the --in sound", o.in});
  for (const PinArgument& p : o.pins)
    if (p.isFile) roles.inputs.push_back({"the sound of --pin " + p.name, p.text});
  roles.outputs = {o.out, csvPath};
  if (const std::string why = roles.check(); !why.empty()) return usage(why);

  // Taken before the library is loaded, so the digest is that of the file as it was before any of
  // its code ran.
  const std::string digest = sha256OfFile(o.library);
  guardLibraryVisit(o.timeout);
  Session session(o.library);
  if (const std::string why = unusableLibrary(o.library, session); !why.empty()) return complain(why, kExitFailed);
  setCrashStep("getModuleProperties");
  // d refers into the session's host and is read again for the report's head, so session has to
  // stay alive until then.
  const Description& d = session.host->description();
  if (d.answer != 1) return unusable(o.library + ": getModuleProperties(0) answered " + formatInt(d.answer) + ", not 1");
  setCrashStep("makeModule and the pin list");
  // Declared after session and therefore destroyed before it: the instance goes while the library
  // is still loaded.
  Instance instance(*session.host);
  if (!instance.create(true)) return unusable(o.library + ": makeModule(0, 1, ...) answered null");
  const std::vector<ListedPin> pins = instance.listPins();
  // What the library prints goes to stderr only while it runs; modhost's own lines go to stdout.
  endLibraryVisit();
  // host runs parallel to pins: host[j] is the host index of list entry j, negative where it has
  // none. User options and reports work with list indices, the render plan with host indices.
  const std::vector<int> host = hostIndices(pins);

  // Which input each source feeds, by list index; the first audio input takes --in.
  std::vector<std::string> sourceText(pins.size());
  // Also by list index. An entry of sourceText left empty marks a pin that is no audio input; the
  // --pin check and the report's input list both rely on that.
  std::vector<PinSource> byList(pins.size());
  int firstInput = -1;
  for (size_t j = 0; j < pins.size(); ++j) {
    const ListedPin& p = pins[j];
    const bool audioInput = host[j] >= 0 && p.properties.datatype == PinDatatype::Audio &&
                            p.properties.direction == PinDirection::In;
    if (!audioInput) continue;
    if (firstInput < 0) firstInput = static_cast<int>(j);
    byList[j].value = defaultValue(p);
    sourceText[j] = formatFloat(byList[j].value) + " (default)";
  }
  std::vector<std::pair<int, std::string>> files;  // (list index, path)
  // --in goes into the list first, so without --rate its sample rate sets that of the render.
  if (!o.in.empty()) {
    if (firstInput < 0) return usage("--in: the module has no audio input");
    files.push_back({firstInput, o.in});
  }
  for (const PinArgument& a : o.pins) {
    const int j = findPin(pins, a.name);
    if (j < 0) return usage("--pin " + a.name + ": no such pin (pins: " + pinNames(pins) + ")");
    if (sourceText[j].empty()) return usage("--pin " + a.name + ": not an audio input of the module");
    if (a.isFile) {
      files.push_back({j, a.text});
    } else {
      byList[j].value = static_cast<float>(a.value);
      sourceText[j] = formatFloat(byList[j].value);
    }
  }
  // 0 until something settles it. With --in at 44100 Hz and no --rate the render runs at 44100,
  // and a --pin sound at 48000 Hz is then refused.
  int64_t rate = o.rate;
  int64_t longest = 0;
  for (const auto& [j, path] : files) {
    Sound sound;
    if (const std::string why = readSound(path, sound); !why.empty()) return unusable(path + ": " + why);
    if (rate == 0) rate = sound.rate;
    if (sound.rate != rate)
      return unusable(path + ": " + formatInt(sound.rate) + " Hz, the render runs at " + formatInt(rate) +
                      " Hz (modhost does not resample)");
    PinSource& s = byList[j];
    s.streams = true;
    s.samples.resize(static_cast<size_t>(sound.frames));
    // Only the first channel is fed to the pin; the report says so as "channel 1 of 2" for a
    // stereo file.
    for (int64_t f = 0; f < sound.frames; ++f) s.samples[static_cast<size_t>(f)] = sound.at(f, 0);
    sourceText[j] = path + " (" + formatInt(sound.rate) + " Hz, " + formatInt(sound.frames) + " samples" +
                    (sound.channels > 1 ? ", channel 1 of " + formatInt(sound.channels) : "") + ")";
    longest = std::max(longest, sound.frames);
  }
  // Set only after the loop, so that a sound's own rate comes before this fallback.
  if (rate == 0) rate = 48000;
  RenderPlan plan;
  plan.rate = static_cast<int>(rate);
  plan.block = static_cast<int32_t>(o.block);
  // --seconds 0.5 at 48000 Hz gives 24000 frames. A length that rounds to 0, such as 0.00001 s, is
  // raised to 1. Without --seconds the longest sound counts, and without sounds one second, which
  // is as many frames as the rate.
  plan.frames = o.seconds > 0 ? std::max<int64_t>(1, std::llround(o.seconds * static_cast<double>(rate)))
                              : longest > 0 ? longest : rate;
  // Moves the sources from list order to host order, leaving out pins without a host index. The
  // list's size leaves room for each host index.
  plan.sources.resize(pins.size());
  for (size_t j = 0; j < pins.size(); ++j)
    if (host[j] >= 0) plan.sources[static_cast<size_t>(host[j])] = byList[j];

  std::vector<int> floatOutputs;  // list indices
  for (size_t j = 0; j < pins.size(); ++j)
    if (pins[j].properties.direction == PinDirection::Out && pins[j].properties.datatype == PinDatatype::Float)
      floatOutputs.push_back(static_cast<int>(j));

  std::ostringstream head;
  head.imbue(std::locale::classic());
  head << "modhost render " << o.library << "\n"
       << pad("sha256", 9) << digest << "\n"
       << pad("module", 9) << printable(d.name) << " (" << printable(d.identifier) << ")\n"
       << pad("rate", 9) << rate << " Hz\n"
       << pad("block", 9) << o.block << " samples\n"
       << pad("length", 9) << plan.frames << " samples (" << seconds(plan.frames, rate) << ")\n"
       << "inputs\n";
  // Measured on the printable form, the same text that pad receives, so the columns line up.
  size_t width = 4;
  for (const ListedPin& p : pins) width = std::max(width, printable(p.name).size() + 2);
  for (size_t j = 0; j < pins.size(); ++j)
    if (!sourceText[j].empty()) head << "  " << pad(printable(pins[j].name), width) << sourceText[j] << "\n";
  head << "outputs\n";
  // Channels are counted from 1 over the audio outputs in list order, skipping those without a
  // host index.
  int channel = 0;
  for (size_t j = 0; j < pins.size(); ++j) {
    const ListedPin& p = pins[j];
    if (p.properties.direction != PinDirection::Out) continue;
    head << "  " << pad(printable(p.name), width);
    if (host[j] >= 0 && p.properties.datatype == PinDatatype::Audio)
      head << o.out << ", channel " << ++channel << "\n";
    else if (p.properties.datatype == PinDatatype::Float)
      head << csvPath << "\n";
    else
      head << "(not recorded)\n";
  }
  if (channel == 0) head << "  (no audio output: " << o.out << " is not written)\n";
  // Flushed before the render, so the settings are already out if the module then hangs or
  // crashes.
  std::cout << head.str() << std::flush;
  if (channel == 0 && floatOutputs.empty()) return unusable(o.library + ": the module has no output modhost can record");

  // The first visit ended after the pin list; processing is a second one, with the same time
  // limit.
  guardLibraryVisit(o.timeout);
  ProgressBar bar(std::cerr, ProgressBar::stderrIsTerminal(), plan.frames);
  // Shared by the two callbacks: the progress one moves it on, and step puts it into the crash
  // text, so a crash is reported at the last sample count the render announced.
  int64_t at = 0;
  auto step = [&](const char* what) {
    setCrashStep(stepText(std::string(what) + " at sample " + formatInt(at)));
  };
  const RenderResult result = render(instance, plan, step, [&](int64_t done) {
    at = done;
    bar.update(done);
  });
  setCrashStep(nullptr);
  endLibraryVisit();
  // Clears the bar before the closing lines are printed, as both streams may show on one terminal.
  bar.finish();

  std::ostringstream tail;
  tail.imbue(std::locale::classic());
  tail << "rendered " << plan.frames << " samples in " << result.processCalls << " process call"
       << (result.processCalls == 1 ? "" : "s");
  // firstAsleep is negative when the module didn't sleep.
  if (result.firstAsleep >= 0)
    tail << "; asleep for " << result.framesAsleep << " samples from sample " << result.firstAsleep << " (silent)";
  tail << "\n";
  if (result.unwritten > 0) tail << "warning: the module left " << result.unwritten << " output samples unwritten; they are 0\n";
  if (!result.outputs.empty()) {
    if (const std::string why = writeFloatWav(o.out, plan.rate, result.outputs); !why.empty())
      return usage("cannot write " + o.out + ": " + why);
    tail << "wrote " << o.out << ": " << result.outputs.size() << " channel" << (result.outputs.size() > 1 ? "s" : "")
         << ", 32-bit float, " << rate << " Hz, " << plan.frames << " samples\n";
  }
  if (!floatOutputs.empty()) {
    if (const std::string why = writeTextFile(csvPath, csvOf(result, pins)); !why.empty())
      return usage("cannot write " + csvPath + ": " + why);
    tail << "wrote " << csvPath << ": " << result.published.size() << " published values\n";
  }
  // The closing lines are held back until both files are written, so "wrote" isn't claimed in a
  // run that ends with a write error.
  std::cout << tail.str();
  return kExitOk;
}
