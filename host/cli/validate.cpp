// modhost validate: the conformance checks, grouped by category, each group in a child process.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>

#include "host/cli/cli.h"
#include "host/isolation/crash_guard.h"
#include "host/text/format.h"
#include "host/reports/report.h"
#include "host/isolation/runner.h"
#include "host/loading/sha256.h"
#include "host/text/terminal.h"

namespace {
// The limits are typed out here and in the messages of parse(), so a change to kMaxTimeout has to
// be made in all three places.
const char kHelp[] =
    "usage: modhost validate LIB [options]\n"
    "\n"
    "Runs conformance checks of the contract a host relies on against the\n"
    "module library LIB. Each category runs in a process of its own with a\n"
    "time limit, so a library that crashes or hangs is reported, not fatal.\n"
    "Statuses: pass, warn, skip, fail, crash, timeout. The exit code is 0 only\n"
    "when no check failed, crashed or timed out.\n"
    "\n"
    "A check not run because of an earlier fault (a describe or open that\n"
    "hung or crashed) is one line for all such checks. Options take their\n"
    "value as the next word or after '=' (--seed=5).\n"
    "\n"
    "  --list               print the catalogue of checks (LIB is not needed);\n"
    "                       with --json as JSON\n"
    "  -o, --only PATTERNS  run only these checks\n"
    "  --skip PATTERNS      leave these checks out\n"
    "                       PATTERNS: comma-separated; '*' matches anything; a\n"
    "                       word without '*' or '.' names a whole category\n"
    "  --seed N             seed of every random choice: decimal digits, at most\n"
    "                       18446744073709551615 (default 1, always printed)\n"
    "  --timeout SEC        time limit per check, above 0 and at most 3600\n"
    "                       (default 10); --in-process too\n"
    "  --max-time SEC       time limit of the whole run, above 0; the checks\n"
    "                       left when it is reached are not run\n"
    "  --in-process         run everything in this process (for debugging)\n"
    "  --json               print the results as JSON instead of text\n"
    "  --junit FILE         also write the results as JUnit XML to FILE\n"
    "  -q, --summary        print only the one-line verdict (not with --json)\n"
    "  --only-failed        list only failures and warnings\n"
    "  --transcript         every call between host and library under each\n"
    "                       check (with --json, in the JSON)\n"
    "\n"
    "On a terminal each check is a line as it finishes, with its time, in\n"
    "colour unless NO_COLOR is set.\n";

// Splits at commas and drops empty pieces: "a,,b" gives a and b, and "," gives nothing. After a
// trailing comma, at equals the size, which substr still accepts.
std::vector<std::string> patterns(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = text.find(',', at);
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
  // The text is all digits by now, so what can still fail is the range: 18446744073709551616 is
  // one too many for 64 bits and is refused.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// An hour is longer than any check takes; beyond it a limit is a mistake.
constexpr double kMaxTimeout = 3600;

// Accepts a number only if it uses up the whole text, so "10s" is refused while "1e3" is 1000. A
// NaN fails both comparisons and an infinity the upper one. The value may be overwritten even when
// the answer is false ("7200" against 3600), so callers must stop then.
bool parseSeconds(const std::string& text, double& value, double most) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value > 0 && value <= most;
}

// A year: a longer whole-run limit is a mistake.
constexpr double kMaxRunSeconds = 366.0 * 24 * 3600;

// Filled by parse(), checked by refused(), then used by validateCommand(), which passes the run
// part on to the runner.
struct ValidateOptions {
  RunOptions run;
  std::string junitPath;
  std::vector<std::string> only, skip, childRun;
  bool list = false, json = false, summary = false, child = false, onlyFailed = false;
  bool timeoutGiven = false;
  std::vector<std::string> given;  // the options on the command line, for the combinations refused
};

// Answers an empty text, or what is wrong with the command line.
std::string parse(const Args& args, ValidateOptions& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::string inlineValue;
    bool hasInline = false;
    // Split at the first '=' only, so "--junit=a=b.xml" names the file a=b.xml. Short options are
    // not split.
    if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
      inlineValue = a.substr(a.find('=') + 1);
      a = a.substr(0, a.find('='));
      hasInline = true;
    }
    // Short forms are replaced before the name is recorded in given, so refused() has to know only
    // the long ones.
    if (a == "-o") a = "--only";
    if (a == "-q" || a == "--quiet") a = "--summary";
    // Takes the inline value if there is one, otherwise the next word, moving the loop past it.
    // That word is taken even if it starts with a dash: "--junit --json" writes to a file called
    // --json. Clearing hasInline marks the inline value as used for the check at the end of the
    // loop.
    auto value = [&](std::string& out) {
      if (hasInline) {
        out = inlineValue;
        hasInline = false;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    if (a.rfind("-", 0) == 0 && a != "--child-run") o.given.push_back(a);
    std::string v;
    if (a == "--list") {
      o.list = true;
    } else if (a == "--only" || a == "--skip" || a == "--child-run") {
      // An empty list would quietly select everything (or nothing).
      if (!value(v) || patterns(v).empty()) return a + " needs patterns";
      // Repeated options add up: "--only a --only b" selects the same checks as "--only a,b".
      auto& into = a == "--only" ? o.only : a == "--skip" ? o.skip : o.childRun;
      for (const std::string& p : patterns(v)) into.push_back(p);
      o.child = o.child || a == "--child-run";
    } else if (a == "--seed") {
      if (!value(v) || !parseSeed(v, o.run.seed)) return "--seed needs a whole number from 0 to 18446744073709551615";
    } else if (a == "--timeout") {
      if (!value(v) || !parseSeconds(v, o.run.timeoutSeconds, kMaxTimeout))
        return "--timeout needs seconds above 0 and at most 3600";
      o.timeoutGiven = true;
    } else if (a == "--max-time") {
      if (!value(v) || !parseSeconds(v, o.run.maxSeconds, kMaxRunSeconds)) return "--max-time needs seconds above 0";
    } else if (a == "--junit") {
      if (!value(o.junitPath) || o.junitPath.empty()) return "--junit needs a file name";
    } else if (a == "--in-process") {
      o.run.inProcess = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--summary") {
      o.summary = true;
    } else if (a == "--only-failed") {
      o.onlyFailed = true;
    } else if (a == "--transcript") {
      o.run.transcript = true;
    } else if (a.rfind("-", 0) == 0) {
      // Has to come after all known options, and before the library name, or a mistyped option
      // would be taken for LIB.
      return "unknown option '" + a + "' (see modhost validate --help)";
    } else if (o.run.library.empty()) {
      o.run.library = a;
    } else {
      return "one library at a time ('" + a + "' is one too many)";
    }
    // Still set only if no branch asked for the value, as with "--json=1".
    if (hasInline) return a + " takes no value";
  }
  return "";
}

bool given(const ValidateOptions& o, const char* option) {
  for (const std::string& g : o.given)
    if (g == option) return true;
  return false;
}

// Options that cannot work together are refused rather than ignored.
std::string refused(const ValidateOptions& o) {
  // --json, --only and --skip are left out of this list because they shape the catalogue too.
  if (o.list) {
    for (const char* other : {"--summary", "--transcript", "--junit", "--in-process", "--seed", "--timeout",
                              "--max-time", "--only-failed"})
      if (given(o, other)) return std::string("--list prints the catalogue; ") + other + " does not apply to it";
    return "";
  }
  if (o.summary && o.json) return "--summary and --json cannot be combined: the JSON has the counts";
  if (o.summary && o.run.transcript) return "--summary prints no checks, so no --transcript";
  if (o.summary && o.onlyFailed) return "--summary prints no checks, so no --only-failed";
  return "";
}

void printCatalogue(const std::vector<std::pair<std::string, std::vector<const Check*>>>& selected, bool json) {
  if (json) {
    std::cout << "{\n  \"checks\": [";
    // Shared by all categories, so the comma is also right between the last check of one and the
    // first of the next.
    bool first = true;
    for (const auto& [category, checks] : selected)
      for (const Check* c : checks) {
        std::cout << (first ? "\n" : ",\n") << "    {\"name\": " << jsonString(c->name)
                  << ", \"category\": " << jsonString(category) << ", \"summary\": " << jsonString(c->summary) << "}";
        first = false;
      }
    std::cout << "\n  ]\n}\n";
    return;
  }
  for (const auto& [category, checks] : selected) {
    std::cout << category << "\n";
    for (const Check* c : checks) {
      std::string name = c->name;
      // Pads to 36 columns but always leaves two spaces: a 10-character name grows to 36, a
      // 40-character one to 42.
      name.resize(std::max<size_t>(name.size() + 2, 36), ' ');
      std::cout << "  " << name << c->summary << "\n";
    }
  }
}
}  // namespace

int validateCommand(const Args& args) {
  // Looked for before parsing, so help is printed even when the rest of the command line is wrong.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return kExitOk;
    }
  ValidateOptions o;
  const std::string wrong = parse(args, o);
  if (!wrong.empty()) return complain("validate: " + wrong, kExitUsage);
  const std::string clash = refused(o);
  if (!clash.empty()) return complain("validate: " + clash, kExitUsage);
  RunOptions& options = o.run;

  // What runs, by category, in catalogue order.
  std::vector<std::pair<std::string, std::vector<const Check*>>> selected;
  // The pointers collected here refer to the catalogue's own checks, which must stay in place
  // until the run and the report are done.
  for (const Category& category : catalogue()) {
    std::vector<const Check*> checks;
    for (const Check& check : category.checks) {
      // In a child only the --child-run patterns count. Elsewhere an empty --only means every
      // check, and --skip wins over --only.
      if (o.child) {
        if (!matchesAny(check.name, o.childRun) || check.name.find('*') != std::string::npos) continue;
      } else if ((!o.only.empty() && !matchesAny(check.name, o.only)) || matchesAny(check.name, o.skip)) {
        continue;
      }
      checks.push_back(&check);
    }
    if (!checks.empty()) selected.push_back({category.name, checks});
  }

  if (selected.empty()) return complain("validate: no check matches the patterns given", kExitUsage);
  // Comes before the library check because --list works without LIB.
  if (o.list) {
    printCatalogue(selected, o.json);
    return kExitOk;
  }
  if (options.library.empty()) return complain("validate: which library? (see modhost validate --help)", kExitUsage);

  // The exit code is kExitOk whatever the checks found, so it must not be read as their verdict.
  if (o.child) {
    installCrashGuard(true);
    std::vector<const Check*> checks;
    for (const auto& group : selected) checks.insert(checks.end(), group.second.begin(), group.second.end());
    runChecksAsChild(checks, options);
    return kExitOk;
  }
  if (options.inProcess) {
    installCrashGuard(false);
    setStepLimit(options.timeoutSeconds);  // a watchdog: a hang ends modhost with one line
  }

  // Opened before the run: a bad path should not cost a whole run, nor be
  // taken for the library's failure.
  std::ofstream junit;
  if (!o.junitPath.empty()) {
    // Cleared so that the message below cannot quote an error left by an earlier call.
    errno = 0;
    // The name is UTF-8 on every build; a path made from char8_t text keeps it
    // whole on Windows too, where a narrow name would pass through the ANSI code page.
    const std::u8string name(o.junitPath.begin(), o.junitPath.end());
    junit.open(std::filesystem::path(name), std::ios::binary);
    if (!junit)
      return complain("validate: cannot write " + o.junitPath + (errno ? std::string(": ") + std::strerror(errno) : ""),
                      kExitUsage);
    // A stream starts with the global locale; the classic one keeps digit grouping and decimal
    // commas out of the XML.
    junit.imbue(std::locale::classic());
  }

  Report report;
  report.tool = versionLine();
  report.library = options.library;
  report.sha256 = fileSha256(options.library);
  report.seed = options.seed;
  // True only when neither JSON nor the summary was asked for. It guards each use of out, so that
  // those two outputs are not mixed with report lines.
  const bool text = !o.json && !o.summary;
  const bool terminal = stdoutIsTerminal();
  TextReport out(std::cout, TextStyle{text && stdoutTakesColour(), terminal, o.onlyFailed, options.transcript});
  if (text) out.header(report);
  std::string unusable;
  RunState state;
  std::string category;
  // Captures category by reference, so the loop must set it before runGroup() for a result to be
  // listed under its own group.
  if (text) options.finished = [&](const CheckResult& r) { out.check(category, r); };
  for (const auto& [name, checks] : selected) {
    category = name;
    std::vector<CheckResult> results;
    // These checks never reach the runner, so the finished callback does not fire for them and
    // their lines are printed here.
    if (!unusable.empty()) {
      for (const Check* c : checks) {
        results.push_back({c->name, Status::Skip, "not run: " + unusable, 0.0, {}, unusable});
        if (text) out.check(category, results.back());
      }
    } else {
      results = runGroup(checks, options, state);
    }
    // Any status but pass counts, a warning included. Only the groups after this one are skipped,
    // and only if exports.present was among the selected checks.
    for (const CheckResult& r : results)
      if (r.name == "exports.present" && r.status != Status::Pass) unusable = "the library is not a loadable module library";
    // The results are moved away, so the scan above has to come first.
    report.groups.push_back({category, std::move(results)});
  }
  report.incomplete = state.outOfTime;
  if (o.json) writeJson(std::cout, report, o.onlyFailed, options.transcript);
  if (text) out.finish(report);
  if (o.summary) std::cout << summaryLine(report) << "\n";
  // The XML gets the whole report; --only-failed is not passed to it.
  if (junit.is_open()) {
    writeJunit(junit, report);
    junit.close();  // the buffered rest is written only here
    if (!junit) return complain("validate: cannot write " + o.junitPath, kExitUsage);
  }
  // The text report has already shown the reason on the skipped lines. The return value is dropped
  // because the exit code comes from the report.
  if (!unusable.empty() && !text) complain(options.library + ": " + unusable, kExitFailed);
  return report.passed() ? kExitOk : kExitFailed;
}
