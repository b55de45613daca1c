// modhost validate: the conformance checks, grouped by category, each group in a child process.
#include <fmt/format.h>

#include <charconv>
#include <iostream>
#include <limits>
#include <locale>

#include "host/cli/command.h"
#include "host/cli/output_paths.h"
#include "host/loading/library_file.h"
#include "host/isolation/validation_run.h"
#include "host/loading/sha256.h"
#include "host/reports/report.h"
#include "host/text/output.h"
#include "host/text/terminal.h"

namespace {
const char kValidateHelp[] =
    "usage: modhost validate LIB... [options]\n"
    "\n"
    "Runs conformance checks of the contract a host relies on against each\n"
    "module library LIB in turn. Each category runs in a process of its own\n"
    "with a time limit, so a library that crashes or hangs is reported, not\n"
    "fatal. Statuses: pass, warn, skip, fail, crash, timeout. The exit code is\n"
    "0 only when no check of any library failed, crashed or timed out and\n"
    "every file was a library; with several libraries or seeds a last line\n"
    "counts the verdicts.\n"
    "\n"
    "A check not run because of an earlier fault (a describe or open that\n"
    "hung or crashed) is one line for all such checks; a fault the same as\n"
    "an earlier one names the check that had it first.\n"
    "\n"
    "  --list               print the catalogue of checks (LIB is not needed);\n"
    "                       with --json as JSON\n"
    "  --only PATTERNS      run only these checks\n"
    "  --skip PATTERNS      leave these checks out\n"
    "                       PATTERNS: comma-separated; '*' matches anything; a\n"
    "                       word without '*' or '.' names a whole category\n"
    "  --seed N             seed of every random choice: decimal digits, at most\n"
    "                       18446744073709551615 (default 1, always printed)\n"
    "  --repeat N           run at N seeds in turn, from --seed on\n"
    "  --timeout SEC        time limit per check, from 0.001 (a millisecond) to\n"
    "                       3600 (default 10), also with --in-process\n"
    "  --memory-limit N     memory of the library's process and of each it\n"
    "                       starts: bytes, or K, M or G, 16M to 4G (default 1G)\n"
    "  --max-time SEC       time limit of each library's run at each seed; the\n"
    "                       checks left when it is reached are not run and\n"
    "                       the run fails\n"
    "  --strict-realtime    a call on the audio path that may block or\n"
    "                       allocate (realtime.audio-calls) fails the check\n"
    "                       instead of warning\n"
    "  --in-process         run every check in one process, not one per\n"
    "                       category: faster, but a crash ends the rest\n"
    "  --json               print the results as JSON instead of text\n"
    "  --junit FILE         also write the results as JUnit XML to FILE\n"
    "  -q, --summary        print only the one-line verdict\n"
    "  --only-failed        list only failures and warnings\n"
    "  --transcript         every call between host and library under each\n"
    "                       check; with --json, in the JSON\n"
    "\n"
    "On a terminal each check is a line as it finishes, with its time, in\n"
    "colour unless NO_COLOR is set. Options that cannot work together are\n"
    "refused.\n"
    "\n"
    "An option's value may also follow it after '=', as in --seed=7.\n";

// Splits at commas and drops empty pieces: "a,,b" gives a and b, while "," gives nothing, which
// the option's callback refuses. Spaces are not trimmed, so they stay part of a pattern.
std::vector<std::string> patterns(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = text.find(',', at);
    // Without a further comma end is npos, and the huge count end - at is cut by substr to the
    // rest of the text.
    const std::string p = text.substr(at, end - at);
    if (!p.empty()) out.push_back(p);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// Plain decimal digits only: "1e3" or "0x10" would read as some other seed.
bool parseSeed(const std::string& text, uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // A number above 18446744073709551615 comes back as out of range rather than wrapped to a small
  // seed.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// An hour is longer than any check takes; beyond it a limit is a mistake.
// Below a millisecond no call could finish: every check would time out.
constexpr double kMaxTimeout = 3600;
constexpr double kMinTimeout = 0.001;

// A year: a longer limit for a whole run is a mistake.
constexpr double kMaxRunSeconds = 366.0 * 24 * 3600;

// The number must fill the whole text: "1e1" reads as 10, but "5s" stops at the s and is refused.
// NaN fails the range comparisons and infinity exceeds the upper limit. The value may already be
// overwritten when this returns false, so it must not be used then.
bool parseSeconds(const std::string& text, double& value, double least, double most) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= least && value <= most;
}

class ValidateCommand : public Command {
 public:
  ValidateCommand() : Command("validate", "LIB...", "conformance checks, one verdict per check", kValidateHelp) {}

 protected:
  void declareOptions(CLI::App& command) override {
    command.add_option("LIB", libraries_);
    CLI::Option* list = command.add_flag("--list", list_);
    // An empty list would quietly select everything (or nothing).
    auto patternList = [&](const char* name, std::vector<std::string>& into) {
      command
          .add_option_function<std::vector<std::string>>(name,
                                                         [&into, name](const std::vector<std::string>& texts) {
                                                           for (const std::string& text : texts) {
                                                             const auto found = patterns(text);
                                                             if (found.empty()) throw CLI::ValidationError(name, "needs patterns");
                                                             into.insert(into.end(), found.begin(), found.end());
                                                           }
                                                         },
                                                         "needs patterns")
          ->allow_extra_args(false);
    };
    patternList("--only", only_);
    patternList("--skip", skip_);
    command.add_option("--child-run", childRun_)->group("");  // modhost's own, for its child processes
    CLI::Option* seed = valueOption(command, "--seed", "needs a whole number from 0 to 18446744073709551615",
                                    [this](const std::string& text) { return parseSeed(text, options_.seed); });
    CLI::Option* repeat = valueOption(command, "--repeat", "needs a whole number from 1", [this](const std::string& text) {
      return parseSeed(text, repeat_) && repeat_ >= 1;
    });
    CLI::Option* timeout =
        valueOption(command, "--timeout", "needs seconds from 0.001 to 3600", [this](const std::string& text) {
          return parseSeconds(text, options_.timeoutSeconds, kMinTimeout, kMaxTimeout);
        });
    CLI::Option* maxTime =
        valueOption(command, "--max-time", "needs seconds from 0.001", [this](const std::string& text) {
          return parseSeconds(text, options_.maxSeconds, kMinTimeout, kMaxRunSeconds);
        });
    CLI::Option* memory = memoryLimitOption(command);
    CLI::Option* junit = valueOption(command, "--junit", "needs a file name", [this](const std::string& text) {
      junitPath_ = text;
      return !text.empty();
    });
    CLI::Option* inProcess = command.add_flag("--in-process", options_.inProcess);
    CLI::Option* strictRealtime = command.add_flag("--strict-realtime", options_.strictRealtime);
    CLI::Option* json = command.add_flag("--json", json_);
    CLI::Option* summary = command.add_flag("-q,--summary", summary_);
    CLI::Option* onlyFailed = command.add_flag("--only-failed", onlyFailed_);
    CLI::Option* transcript = command.add_flag("--transcript", options_.transcript);
    // What cannot work together is refused rather than ignored: the catalogue
    // runs nothing, and the one-line verdict lists no checks (the JSON has
    // the counts).
    for (CLI::Option* other :
         {seed, repeat, timeout, maxTime, memory, junit, inProcess, strictRealtime, summary, onlyFailed, transcript})
      list->excludes(other);
    for (CLI::Option* other : {json, onlyFailed, transcript}) summary->excludes(other);
  }

  // validate writes no file of its own but the JUnit report: -o is most
  // likely meant as the report's file.
  std::string unknownOptionHint(const std::string& option) const override {
    return option == "-o" ? "validate's reports are --json (on standard output) and --junit FILE" : "";
  }

  int run() override {
    if (!childRun_.empty())
      return runChecksAsChild(childRun_)
                 ? kExitOk
                 : complain("validate: --child-run is modhost's own, for its child processes", kExitUsage);
    const Selection selected = selectChecks(only_, skip_);
    if (selected.empty()) return complain("validate: no check matches the patterns given", kExitUsage);
    if (list_) {
      if (json_)
        writeCatalogueJson(std::cout, selected);
      else
        writeCatalogue(std::cout, selected);
      return kExitOk;
    }
    if (libraries_.empty()) return complain("validate: which library? (see modhost validate --help)", kExitUsage);
    // Nothing is written over a file modhost reads.
    if (!junitPath_.empty()) {
      const std::string clash = outputClash(junitPath_, libraries_);
      if (!clash.empty()) return complain("validate: --junit " + clash, kExitUsage);
    }
    const uint64_t firstSeed = options_.seed;
    if (repeat_ - 1 > std::numeric_limits<uint64_t>::max() - firstSeed)
      return complain("validate: --repeat goes past seed 18446744073709551615", kExitUsage);
    // Each file is read before anything runs: one line for a file that is
    // none, and the other libraries still run. One file alone that is none
    // ends the run before any report is opened.
    std::vector<std::string> refusals;
    for (const std::string& library : libraries_) refusals.push_back(readLibraryFile(library).refusal);
    if (libraries_.size() == 1 && !refusals.front().empty())
      return complain(libraries_.front() + ": " + refusals.front(), kExitFailed);
    std::unique_ptr<Output> junit;
    if (const int failed = openJunit(junit)) return failed;
    std::vector<Run> runs;
    for (size_t at = 0; at < libraries_.size(); ++at) {
      const std::string& library = libraries_[at];
      if (!refusals[at].empty()) {
        complain(library + ": " + refusals[at], kExitFailed);
        runs.push_back({library, refusals[at], {}});
        continue;
      }
      for (uint64_t i = 0; i < repeat_; ++i) {
        options_.library = library;
        options_.seed = firstSeed + i;
        runs.push_back({library, {}, runAll(selected)});
        finishRun(runs.back().report);
      }
    }
    return write(runs, junit.get());
  }

 private:
  // Opened before the run: a bad path should not cost a whole run, nor be
  // taken for the library's failure.
  int openJunit(std::unique_ptr<Output>& junit) const {
    if (junitPath_.empty()) return kExitOk;
    junit = std::make_unique<Output>(junitPath_);
    return junit->failed() ? complain(junit->failure(), kExitUnwritten) : kExitOk;
  }

  bool text() const { return !json_ && !summary_; }

  // One run; in text each check is shown as it finishes.
  Report runAll(const Selection& selected) {
    Report report;
    report.tool = versionLine();
    report.library = options_.library;
    report.sha256 = fileSha256(options_.library);
    report.seed = options_.seed;
    out_ = std::make_unique<TextReport>(
        std::cout, TextStyle{text() && stdoutTakesColour(), stdoutIsTerminal(), onlyFailed_, options_.transcript});
    if (text()) out_->header(report);
    // In JSON the library's lines are a field of the report; else on stderr.
    ValidationRun run(selected, options_, json_ ? nullptr : &std::cerr);
    if (text()) run.finished = [&](const std::string& category, const CheckResult& r) { out_->check(category, r); };
    ValidationResults results = run.run();
    unusable_ = results.unusable;
    report.groups = std::move(results.groups);
    report.libraryOutput = std::move(results.libraryOutput);
    report.libraryOutputNotShown = results.libraryOutputNotShown;
    report.incomplete = results.incomplete;
    return report;
  }

  // What is said of one run as soon as it ends.
  void finishRun(const Report& report) {
    if (text()) out_->finish(report);
    if (summary_) std::cout << summaryLine(report) << "\n";
    // With --json or --summary no check lines are printed, so the reason is said separately. The
    // code returned by complain is ignored, as write() decides the exit code.
    if (!unusable_.empty() && !text()) complain(options_.library + ": " + unusable_, kExitFailed);
  }

  // Several runs also get a last line, and a testsuite each; the JSON has
  // one shape for one run or many.
  int write(const std::vector<Run>& runs, Output* junit) {
    const bool one = runs.size() == 1;
    if (!one && (text() || summary_))
      std::cout << runsSummaryLine(runs, static_cast<int>(libraries_.size()), static_cast<int>(repeat_)) << "\n";
    if (json_) writeJsonRuns(std::cout, thisTool(), runs, onlyFailed_, options_.transcript);
    if (junit != nullptr) {
      if (one)
        writeJunit(junit->stream(), runs.front().report);
      else
        writeJunitRuns(junit->stream(), runs);
    }
    if (junit != nullptr && !junit->close()) return complain(junit->failure(), kExitUnwritten);
    for (const Run& run : runs)
      if (!run.passed()) return kExitFailed;
    return kExitOk;
  }

  RunOptions options_;
  std::string junitPath_;
  std::vector<std::string> libraries_, only_, skip_;
  std::string childRun_;  // a child's description
  uint64_t repeat_ = 1;  // seeds run, from options_.seed on
  bool list_ = false, json_ = false, summary_ = false, onlyFailed_ = false;
  std::string unusable_;  // why the checks after exports.present cannot run
  std::unique_ptr<TextReport> out_;  // in text, from the start of the run
};
}  // namespace

std::unique_ptr<Command> makeValidateCommand() { return std::make_unique<ValidateCommand>(); }
