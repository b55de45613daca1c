// modhost render: one instance offline, sound files in and out.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "host/cli/command.h"
#include "host/text/report_streams.h"
#include "host/isolation/command_child.h"
#include "host/cli/command_support.h"
#include "host/cli/output_paths.h"
#include "host/cli/parent_files.h"
#include "host/cli/progress.h"
#include "host/jobs/level_ranges.h"
#include "host/jobs/render.h"
#include "host/jobs/render_files.h"
#include "host/text/volts.h"
#include "host/loading/sha256.h"
#include "host/media/sound_file.h"
#include "host/reports/render_report.h"
#include "host/text/format.h"
#include "host/text/output.h"

namespace {
// The ranges and defaults told here are held again in declareOptions() and in the member
// initialisers at the end of the class, so a change to one needs the other.
const char kRenderHelp[] =
    "usage: modhost render LIB -o OUT.wav [options]\n"
    "\n"
    "Runs one instance of the module in LIB offline, as a host runs it in a\n"
    "patch: pins enumerated, buffers written, sample rate and block size told,\n"
    "stream status sent (a constant input is static; a sound streams until it\n"
    "ends, then stops at 0), sleep honoured (a sleeping module's outputs hold\n"
    "their last sample), the clock moved on. Every audio output becomes a\n"
    "channel of OUT; the values the GUI part publishes on float pins go to\n"
    "OUT.value.csv (sample, pin, value). An output that never changed, or\n"
    "one held by a sleep that lasted to the end, is warned of with what fed\n"
    "each input. What the buffer audit finds ends the report as warnings;\n"
    "where modhost validate would fail the module for it, the exit status is 1.\n"
    "\n"
    "  -o OUT.wav           where the audio outputs go; the extension picks the\n"
    "                       format: .wav (or none) and .aiff/.aif as 32-bit\n"
    "                       float, .flac as 24-bit PCM, where this build has it;\n"
    "                       - is standard output (a WAV, once the render is whole;\n"
    "                       the report then goes to stderr, no values file)\n"
    "  --in IN.wav          feeds the first audio input; - reads standard input\n"
    "  --pin NAME=VALUE     an input by its name (as info prints it): volts (5\n"
    "  --pin NAME=FILE.wav  or 5V), a sample with the unit s (0.5s, the same;\n"
    "                       10 V is the sample 1) or a sound file, each pin\n"
    "                       once; inputs not named get their default, read as\n"
    "                       volts. A level beyond -10 V to 10 V is warned of\n"
    "  --rate R             sample rate in Hz, 1 to 768000 (default: that of\n"
    "                       --in, else 48000)\n"
    "  --block N            block size, 1 to 65536 (default 256)\n"
    "  --seconds S          length, above 0 and at most 3600 (default: the\n"
    "                       longest sound, else 1)\n"
    "  --timeout SEC        time limit of each call into the library, above 0\n"
    "                       and at most 3600 (default 10); all of them may\n"
    "                       take this and the sound's length (real time)\n"
    "  --memory-limit N     memory of the library's process and of each it\n"
    "                       starts: bytes, or K, M or G, 16M to 4G (default 1G)\n"
    "  -q, --quiet          no progress bar (drawn on stderr when it is a\n"
    "                       terminal and the render takes over a second)\n";

// One --pin as parsePin() split it. text keeps what followed the equals sign; value counts only
// while isFile is false.
struct PinArgument {
  std::string name, text;
  bool isFile = false;
  float value = 0;  // the sample
};

// A value names a file when it has a path separator or an extension; else it must be a number.
bool looksLikeFile(const std::string& text) {
  if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos) return true;
  // The letter test keeps decimals as numbers: in 0.5s a digit follows the last dot, so it is a
  // level, while the w in kick.wav makes that a file. A dot at the very end, as in "5.", does not
  // make a file name either.
  const size_t dot = text.rfind('.');
  return dot != std::string::npos && dot + 1 < text.size() &&
         std::isalpha(static_cast<unsigned char>(text[dot + 1])) != 0;
}

// Answers why the text is no pin setting; empty when it is one.
std::string parsePin(const std::string& text, PinArgument& pin) {
  // The first equals sign splits, so a file name may hold another one but a pin's name cannot:
  // A=b=c.wav is the pin A fed by b=c.wav. An empty name is refused.
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return text + ": needs NAME=VALUE or NAME=FILE.wav";
  pin = {text.substr(0, eq), text.substr(eq + 1)};
  pin.isFile = looksLikeFile(pin.text);
  if (pin.isFile) return "";
  // By the scale in the help text, where 10 V is the sample 1, the settings 5, 5V and 0.5s all end
  // as the sample 0.5.
  if (const std::optional<float> sample = volts::sampleOfSetting(pin.text)) {
    pin.value = *sample;
    return "";
  }
  return text + ": '" + pin.text + "' is not a finite number (volts as in 5 or 5V, a sample as in 0.5s) nor a sound file name";
}

// An output that could not be written: the words every command uses for it.
int unwritten(const std::string& text) { return complain(text, kExitUnwritten); }

// OUT.value.csv beside OUT.wav, OUT.flac, ...: the sound's extension gives way. None beside
// standard output.
std::string csvPathFor(const std::string& out) {
  if (isStandardStream(out)) return "";
  const size_t slash = out.find_last_of("/\\");
  const size_t dot = out.rfind('.');
  // The dot must come after the last separator, or a dot in a folder's name would be cut at:
  // takes.v2/out becomes takes.v2/out.value.csv, while mix.flac becomes mix.value.csv. A name that
  // is just .wav is kept whole.
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot > 0;
  return (extension ? out.substr(0, dot) : out) + ".value.csv";
}

std::string formatsText() {
  const std::string text = writableFormatsText();
  return text.empty() ? "none" : text;
}

std::vector<std::string> namesOf(const std::vector<ListedPin>& pins) {
  std::vector<std::string> names;
  for (const ListedPin& p : pins) names.push_back(p.name);
  return names;
}

// A negative host index rules a pin out whatever its type, in step with planned(), which hands
// such a pin no source.
bool isAudio(const ListedPin& pin, int hostIndex, PinDirection direction) {
  return hostIndex >= 0 && pin.properties.datatype == PinDatatype::Audio && pin.properties.direction == direction;
}

// Two sides share this class. run() sets up the file writer and the progress bar and hands work()
// to the child; work() checks the arguments, loads the library, binds the inputs, opens the
// sounds, plans, renders and finishes. Each step fills members that later ones read, so their
// order matters. listed_, host_, sources_ and sourceText_ run in parallel by list index, whereas
// the plan's sources go by host index; host_ translates between the two.
class RenderCommand : public Command {
 public:
  RenderCommand() : Command("render", "LIB", "runs the module offline: sound files in and out", kRenderHelp) {}

 protected:
  void declareOptions(CLI::App& command) override {
    // Not marked as required: a missing LIB is refused by work(), in modhost's own words.
    command.add_option("LIB", library_);
    textOption(command, "-o,--out", "needs a file name", out_);
    textOption(command, "--in", "needs a sound file", in_);
    repeatedOption(command, "--pin", "needs NAME=VALUE or NAME=FILE.wav", pins_, parsePin);
    valueOption(command, "--rate", "needs a whole number of Hz from 1 to 768000",
                [this](const std::string& text) { return parseWhole(text, 1, 768000, rate_); });
    valueOption(command, "--block", "needs a whole number from 1 to 65536",
                [this](const std::string& text) { return parseWhole(text, 1, 65536, block_); });
    valueOption(command, "--seconds", "needs a number above 0 and at most 3600", [this](const std::string& text) {
      // The number is stored first and its range tested on the stored value. Refusing 0 keeps it
      // free to mean that no length was given, which soundSeconds() and planned() rely on.
      return parseNumber(text, seconds_) && seconds_ > 0 && seconds_ <= 3600;
    });
    timeoutOption(command, timeout_);
    memoryLimitOption(command);
    command.add_flag("-q,--quiet", quiet_);
  }

  // The library is loaded only in a child; this process reports and writes the files.
  int run() override {
    csvPath_ = csvPathFor(out_);
    // An extension that names no format falls back to WAV just to fill the argument; pickFormat()
    // refuses such a name in the child before any output is announced.
    RenderFromChild parent(out_, soundFormatOf(out_).value_or(SoundFormat::Wav), csvPath_, files());
    ProgressBar bar(reportErr(), !quiet_ && ProgressBar::stderrIsTerminal());
    // A module that cannot keep up with real time cannot play in a patch either.
    const CommandChild child{library_, timeout_, soundSeconds(), &parent, &bar, isStandardStream(out_),
                             isStandardStream(in_)};
    // parent and bar are handed over by address, so both have to live until this call returns.
    return runInChild(child, [this](LibraryVisit& visit) { return work(visit); });
  }

  // The render's length before any sound is read: a sound's is known only to the child.
  double soundSeconds() const {
    // Without --seconds the answer is an upper allowance, not a measurement: any sound file counts
    // as 3600 s, the most --seconds accepts, and with no sound it is the 1 s that planned() will
    // choose.
    if (seconds_ > 0) return seconds_;
    const bool sound = !in_.empty() || std::any_of(pins_.begin(), pins_.end(), [](const PinArgument& p) { return p.isFile; });
    return sound ? 3600 : 1;
  }

  // Returns the exit status. What can be judged from the arguments alone is refused first, before
  // any of the library is loaded.
  int work(LibraryVisit& visit) {
    if (library_.empty()) return usage("which library? (see modhost render --help)");
    if (out_.empty()) return usage("where to? -o OUT.wav is missing");
    if (const std::string twice = pinGivenTwice(); !twice.empty()) return usage("--pin " + twice + ": given twice");
    // The same derivation from the same out_ as in run(), so both sides agree on where the values
    // file goes, or that there is none.
    csvPath_ = csvPathFor(out_);
    if (const std::string why = files().check(); !why.empty()) return usage(why);
    // These tests rely on kExitOk being zero: any other status ends the work at once. describe(),
    // bindInputs() and readSounds() are used the same way.
    if (const int refused = pickFormat()) return refused;
    // Taken before the Session is made, so the digest in the report is that of the file as it
    // stood before loading.
    const std::string digest = fileSha256(library_);
    visit.step("loading");
    Session session(library_);
    if (const std::string why = unusableLibrary(library_, session); !why.empty()) return complain(why, kExitFailed);
    Instance instance(*session.host);
    if (const int failed = describe(visit, session, instance)) return failed;
    visit.idle();
    if (const int failed = bindInputs()) return failed;
    if (const int failed = readSounds()) return failed;
    // Has to follow readSounds(), which settles rate_ and longest_.
    const RenderPlan plan = planned();
    std::ostringstream head;
    // The classic locale keeps numbers in the report written alike, whatever the global locale is.
    head.imbue(std::locale::classic());
    writeRenderSettings(head, settings(digest, plan));
    // Flushed before the render starts, so the settings are already out if the render then fails
    // or is stopped.
    reportOut() << head.str() << std::flush;
    if (outputChannels() == 0 && !recordsValues())
      return unusable(library_ + ": the module has no output modhost can record");
    // The files stream to the parent as the render goes; a render that fails leaves what was there.
    RenderToParent files(format_, outputChannels(), plan.rate, plan.frames, recordsValues(), namesOf(listed_));
    // Memory can run out at any point of a render: bad_alloc when an allocation fails,
    // length_error when a container is asked to grow past its limit. Both end in one message that
    // names the sample reached.
    try {
      const RenderResult result = renderWithProgress(visit, instance, plan, files);
      return finish(plan, result, files);
    } catch (const std::bad_alloc&) {
      return outOfMemory(visit);
    } catch (const std::length_error&) {
      return outOfMemory(visit);
    }
  }

 private:
  // Built on both sides: work() checks it to refuse a clash as a usage error, and the parent's
  // RenderFromChild gets its own copy. A path here may be empty, as in_ is when --in was not
  // given.
  FileRoles files() const {
    FileRoles roles;
    roles.inputs.push_back({"the library", library_});
    roles.inputs.push_back({"the --in sound", in_});
    for (const PinArgument& p : pins_)
      if (p.isFile) roles.inputs.push_back({"the sound of --pin " + p.name, p.text});
    roles.outputs = {out_, csvPath_};
    return roles;
  }

  // The extension's format, where this build's libsndfile writes it.
  int pickFormat() {
    // Two separate refusals share one message: an extension that names no known format, and a
    // known format that this build cannot write. format_ changes only once both are passed.
    const std::optional<SoundFormat> format = soundFormatOf(out_);
    const std::vector<SoundFormat> writable = writableFormats();
    if (!format || std::find(writable.begin(), writable.end(), *format) == writable.end())
      return usage(fmt::format("-o {}: {}; this build writes {}", out_,
                               format ? std::string(::name(*format)) + " is not in this build's libsndfile"
                                      : "the extension names no sound format modhost writes",
                               formatsText()));
    format_ = *format;
    return kExitOk;
  }

  // The first pin named by two --pin options: one would silently win.
  std::string pinGivenTwice() const {
    // Names are compared exactly as typed, each with those before it: A=1, B=2, A=3 answers A at
    // the third. That --in may feed the same pin cannot be seen yet, as it takes the module's pin
    // list; bindInputs() looks for that.
    for (size_t i = 0; i < pins_.size(); ++i)
      for (size_t k = 0; k < i; ++k)
        if (pins_[k].name == pins_[i].name) return pins_[i].name;
    return "";
  }

  int describe(LibraryVisit& visit, Session& session, Instance& instance) {
    if (const std::string why = describeModule(visit, session, instance, true, description_, listed_); !why.empty())
      return unusable(fmt::format("{}: {}", library_, why));
    // Must follow describeModule(), which fills listed_; the later steps use host_ side by side
    // with it.
    host_ = hostIndices(listed_);
    return kExitOk;
  }

  // Every audio input its default; --in the first; --pin the one it names.
  int bindInputs() {
    sources_.assign(listed_.size(), PinSource{});
    // The text has a second role: it stays empty for whatever is not an audio input, and both the
    // --pin check below and settings() tell inputs apart by that.
    sourceText_.assign(listed_.size(), "");
    int firstInput = -1;
    for (size_t j = 0; j < listed_.size(); ++j) {
      if (!isAudio(listed_[j], host_[j], PinDirection::In)) continue;
      if (firstInput < 0) firstInput = static_cast<int>(j);
      sources_[j].value = defaultValue(listed_[j]);
      sourceText_[j] = volts::describe(sources_[j].value) + " (default)";
    }
    if (!in_.empty()) {
      if (firstInput < 0) return usage("--in: the module has no audio input");
      // Queued before the sounds of --pin, because readSounds() takes the rate of the first one in
      // this list. That is what makes --in decide the rate when --rate is absent.
      sounds_.push_back({firstInput, in_});
    }
    for (const PinArgument& a : pins_) {
      const int j = findPin(listed_, a.name);
      if (j < 0) return usage("--pin " + a.name + ": no such pin (pins: " + pinNames(listed_) + ")");
      // The pin exists but got no default above, so it is an output, of another type, or without a
      // host index.
      if (sourceText_[j].empty()) return usage("--pin " + a.name + ": not an audio input of the module");
      // pinGivenTwice() compares only --pin names with each other, so a clash with --in has to be
      // caught here, where the first input is known.
      if (!in_.empty() && j == firstInput) return usage("--pin " + a.name + ": given twice (--in feeds it too)");
      if (a.isFile) {
        sounds_.push_back({j, a.text});
      } else {
        sources_[j].value = a.value;
        sourceText_[j] = volts::describe(sources_[j].value);
        // A level out of range is kept and rendered as typed; the text is only put aside for
        // settings() to report.
        if (std::string why = levelBeyondRange(a.name, a.value); !why.empty())
          levelWarnings_.push_back(std::move(why));
      }
    }
    return kExitOk;
  }

  // The sounds, at one rate: --rate, else that of the first sound. Each is
  // read as the render goes.
  int readSounds() {
    for (const auto& [j, path] : sounds_) {
      auto sound = std::make_shared<SoundReader>();
      const std::string shown = shownInput(path);
      if (const std::string why = sound->open(isStandardStream(path) ? standardInputCopy() : path); !why.empty())
        return unusable(shown + ": " + why);
      // The first sound sets the rate if --rate did not, and the rest must match it. With --in at
      // 44100 Hz and a --pin sound at 48000 Hz, the second is refused.
      if (rate_ == 0) rate_ = sound->rate();
      if (sound->rate() != rate_)
        return unusable(fmt::format("{}: {} Hz, the render runs at {} Hz (modhost does not resample)", shown,
                                    sound->rate(), rate_));
      // Replaces the default's text from bindInputs(), so the report tells what really feeds the
      // pin.
      sourceText_[static_cast<size_t>(j)] =
          shown + " (" + formatInt(sound->rate()) + " Hz, " + formatInt(sound->frames()) + " samples" +
          (sound->channels() > 1 ? ", channel 1 of " + formatInt(sound->channels()) : "") + ")";
      // Lengths can be compared as sample counts because every sound that gets this far has the
      // render's rate.
      longest_ = std::max(longest_, sound->frames());
      PinSource& s = sources_[static_cast<size_t>(j)];
      s.streams = true;
      // Moved last, since the lines above still ask the reader for its rate, length and channels.
      s.sound = std::move(sound);
    }
    // Reached with 0 only when neither --rate nor a sound gave a rate. planned() needs it set, as
    // it also serves as the length of one second.
    if (rate_ == 0) rate_ = 48000;
    return kExitOk;
  }

  RenderPlan planned() const {
    RenderPlan plan;
    plan.rate = static_cast<int>(rate_);
    plan.block = static_cast<int32_t>(block_);
    // 2.5 s at 44100 Hz is 110250 samples. A tiny length would round to none, as 0.00001 s at
    // 48000 Hz is 0.48 of a sample, so at least one is rendered. Without --seconds the longest
    // sound decides, else one second's worth.
    plan.frames = seconds_ > 0 ? std::max<int64_t>(1, std::llround(seconds_ * static_cast<double>(rate_)))
                               : longest_ > 0 ? longest_ : rate_;
    plan.sources.resize(listed_.size());
    for (size_t j = 0; j < listed_.size(); ++j)
      if (host_[j] >= 0) plan.sources[static_cast<size_t>(host_[j])] = sources_[j];
    return plan;
  }

  int outputChannels() const {
    int n = 0;
    // Counts with the same test and in the same order as settings() numbers the channels and
    // finish() names them; the three must stay in step.
    for (size_t j = 0; j < listed_.size(); ++j) n += isAudio(listed_[j], host_[j], PinDirection::Out);
    return n;
  }

  // Standard output takes the sound alone.
  bool recordsValues() const { return !floatOutputs().empty() && !csvPath_.empty(); }

  std::vector<int> floatOutputs() const {
    std::vector<int> out;
    // Direction and type alone decide; unlike isAudio(), this asks for no host index.
    for (size_t j = 0; j < listed_.size(); ++j)
      if (listed_[j].properties.direction == PinDirection::Out && listed_[j].properties.datatype == PinDatatype::Float)
        out.push_back(static_cast<int>(j));
    return out;
  }

  RenderSettings settings(const std::string& digest, const RenderPlan& plan) const {
    // Filled by position, so this list has to follow the order of RenderSettings' fields. The
    // length comes from the plan, where it is already settled.
    RenderSettings settings{library_, digest, description_.name, description_.identifier, rate_, block_, plan.frames, {}, {}, "", {}};
    for (size_t j = 0; j < listed_.size(); ++j)
      if (!sourceText_[j].empty()) settings.inputs.push_back({listed_[j].name, sourceText_[j]});
    int channel = 0;
    for (size_t j = 0; j < listed_.size(); ++j) {
      const ListedPin& p = listed_[j];
      if (p.properties.direction != PinDirection::Out) continue;
      // The channel number goes up only for recorded audio outputs, so other outputs listed
      // between them leave no gap in the numbering.
      if (isAudio(p, host_[j], PinDirection::Out))
        settings.outputs.push_back({p.name, shownOutput(out_) + ", channel " + formatInt(++channel)});
      else if (p.properties.datatype == PinDatatype::Float && recordsValues())
        settings.outputs.push_back({p.name, csvPath_});
      else
        settings.outputs.push_back({p.name, "(not recorded)"});
    }
    // With no audio output there is no sound to write, though -o was given; the report is handed
    // the name so that it can tell.
    if (channel == 0) settings.unwrittenWav = out_;
    settings.warnings = levelWarnings_;
    return settings;
  }

  RenderResult renderWithProgress(LibraryVisit& visit, Instance& instance, const RenderPlan& plan, RenderSink& sink) {
    // at_ is read when a step is announced, not when this lambda is made, so the text names the
    // sample of the latest progress call.
    auto step = [&](const char* what) { visit.step(std::string(what) + " at sample " + formatInt(at_)); };
    RenderResult result = render(instance, plan, sink, step, [&](int64_t done) {
      at_ = done;
      sendProgress(done, plan.frames);
    });
    // Skipped when render() throws, which is why outOfMemory() calls idle() itself.
    visit.idle();
    return result;
  }

  int outOfMemory(LibraryVisit& visit) {
    visit.idle();
    return unusable("ran out of memory at sample " + formatInt(at_));
  }

  // "Input is in.wav, Wake is 0 V": what fed each audio input, for a warning that an output did nothing.
  std::string inputLevels() const {
    std::string text;
    for (size_t j = 0; j < listed_.size(); ++j) {
      if (!isAudio(listed_[j], host_[j], PinDirection::In)) continue;
      std::string level = formatFloat(static_cast<float>(volts::ofSample(sources_[j].value))) + " V";
      // sources_ still holds the default level of a pin that a sound feeds, so the sound's path
      // takes its place here.
      for (const auto& [k, path] : sounds_)
        if (static_cast<size_t>(k) == j) level = path;
      text += (text.empty() ? "" : ", ") + printable(listed_[j].name) + " is " + level;
    }
    return text;
  }

  // The sound behind a host pin, for a message.
  std::string soundAt(int hostPin) const {
    // result.stoppedPin is a host index while sounds_ keeps list indices, so the comparison goes
    // through host_. The general words at the end serve when no sound matches.
    for (const auto& [j, path] : sounds_)
      if (host_[static_cast<size_t>(j)] == hostPin) return path;
    return "a sound";
  }

  // The files put in place once the render is whole; nothing is left of one that stopped. What
  // follows the commit is heard only once the parent has put them in place.
  int finish(const RenderPlan& plan, const RenderResult& result, RenderToParent& files) const {
    // Both early stops return before the commit, so the parent never puts a partial render in
    // place. A failing input is reported as unusable, a failing output with its own exit status.
    if (result.stop == RenderStop::Input) return unusable(soundAt(result.stoppedPin) + ": " + result.why);
    if (result.stop == RenderStop::Output) return unwritten(result.why);
    files.commit();
    RenderWritten written;
    written.rate = plan.rate;
    // sound and csv stay empty when nothing of that kind was recorded.
    if (outputChannels() > 0) written.sound = shownOutput(out_);
    written.format = format_;
    written.clipped = files.clipped();
    if (recordsValues()) written.csv = csvPath_;
    // In list order, so that the n-th name belongs to the n-th channel of the sound.
    for (size_t j = 0; j < listed_.size(); ++j)
      if (isAudio(listed_[j], host_[j], PinDirection::Out)) written.outputNames.push_back(listed_[j].name);
    written.inputLevels = inputLevels();
    std::ostringstream tail;
    tail.imbue(std::locale::classic());
    writeRenderOutcome(tail, plan, result, written);
    reportOut() << tail.str() << std::flush;
    // The files stay: what the module did is worth hearing; the status says it broke the contract.
    for (const AuditFinding& finding : result.auditFindings)
      if (finding.severity == AuditSeverity::Fail)
        return unusable(library_ + ": the module broke the buffer contract as modhost validate fails it (see the warnings)");
    return kExitOk;
  }

  // csvPath_ is empty when the sound goes to standard output; recordsValues() takes that as no
  // values file.
  std::string library_, out_, in_, csvPath_;
  SoundFormat format_ = SoundFormat::Wav;
  std::vector<PinArgument> pins_;
  int64_t rate_ = 0;  // 0: that of the first sound, else 48000
  int64_t block_ = 256;
  double seconds_ = 0;  // 0: as long as the longest sound, else 1 s
  double timeout_ = 10;
  bool quiet_ = false;
  Description description_;
  std::vector<ListedPin> listed_;
  std::vector<int> host_;  // host index by list index
  std::vector<PinSource> sources_;
  std::vector<std::string> sourceText_;
  std::vector<std::string> levelWarnings_;  // typed levels beyond what the module reads
  // The order counts: the first entry may set the rate.
  std::vector<std::pair<int, std::string>> sounds_;  // (list index, path)
  // In samples; 0 while no sound has been opened, which planned() takes as having none.
  int64_t longest_ = 0;
  // Kept as a member so that outOfMemory() can still name the position after the render's own
  // locals are gone.
  int64_t at_ = 0;  // samples rendered so far
};
}  // namespace

// The class itself stays private to its namespace; callers get it through the Command interface.
std::unique_ptr<Command> makeRenderCommand() { return std::make_unique<RenderCommand>(); }
