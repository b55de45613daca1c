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

namespace {
const char kHelp[] =
    "usage: modhost validate LIB [options]\n"
    "\n"
    "Runs conformance checks of the contract a host relies on against the\n"
    "module library LIB. Each category runs in a process of its own with a\n"
    "time limit, so a library that crashes or hangs is reported, not fatal.\n"
    "Statuses: pass, warn, skip, fail, crash, timeout. The exit code is 0 only\n"
    "when no check failed, crashed or timed out.\n"
    "\n"
    "  --list            print the catalogue of checks (LIB is not needed)\n"
    "  --only PATTERNS   run only these checks\n"
    "  --skip PATTERNS   leave these checks out\n"
    "                    PATTERNS: comma-separated; '*' matches anything; a\n"
    "                    word without '*' or '.' names a whole category\n"
    "  --seed N          seed of every random choice: decimal digits, at most\n"
    "                    18446744073709551615 (default 1, always printed)\n"
    "  --timeout SEC     time limit per check, above 0 and at most 3600\n"
    "                    (default 10)\n"
    "  --in-process      run everything in this process (for debugging)\n"
    "  --json            print the results as JSON instead of text\n"
    "  --junit FILE      also write the results as JUnit XML to FILE\n"
    "  --summary         print only the one-line verdict\n"
    "  --transcript      print every call between host and library under each check\n";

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
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// An hour is longer than any check takes; beyond it a limit is a mistake.
constexpr double kMaxTimeout = 3600;

bool parseTimeout(const std::string& text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value > 0 &&
         value <= kMaxTimeout;
}
}  // namespace

int validateCommand(const Args& args) {
  RunOptions options;
  std::string junitPath;
  std::vector<std::string> only, skip, childRun;
  bool list = false, json = false, summary = false, child = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return kExitOk;
    } else if (a == "--list") {
      list = true;
    } else if (a == "--only" || a == "--skip" || a == "--child-run") {
      // An empty list would quietly select everything (or nothing).
      if (!value(v) || patterns(v).empty()) return complain("validate: " + a + " needs patterns", kExitUsage);
      auto& into = a == "--only" ? only : a == "--skip" ? skip : childRun;
      for (const std::string& p : patterns(v)) into.push_back(p);
      child = child || a == "--child-run";
    } else if (a == "--seed") {
      if (!value(v) || !parseSeed(v, options.seed))
        return complain("validate: --seed needs a whole number from 0 to 18446744073709551615", kExitUsage);
    } else if (a == "--timeout") {
      if (!value(v) || !parseTimeout(v, options.timeoutSeconds))
        return complain("validate: --timeout needs seconds above 0 and at most 3600", kExitUsage);
    } else if (a == "--junit") {
      if (!value(junitPath) || junitPath.empty()) return complain("validate: --junit needs a file name", kExitUsage);
    } else if (a == "--in-process") {
      options.inProcess = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--summary") {
      summary = true;
    } else if (a == "--transcript") {
      options.transcript = true;
    } else if (a.rfind("-", 0) == 0) {
      return complain("validate: unknown option '" + a + "' (see modhost validate --help)", kExitUsage);
    } else if (options.library.empty()) {
      options.library = a;
    } else {
      return complain("validate: one library at a time ('" + a + "' is one too many)", kExitUsage);
    }
  }

  // What runs, by category, in catalogue order.
  std::vector<std::pair<std::string, std::vector<const Check*>>> selected;
  for (const Category& category : catalogue()) {
    std::vector<const Check*> checks;
    for (const Check& check : category.checks) {
      if (child) {
        if (!matchesAny(check.name, childRun) || check.name.find('*') != std::string::npos) continue;
      } else if ((!only.empty() && !matchesAny(check.name, only)) || matchesAny(check.name, skip)) {
        continue;
      }
      checks.push_back(&check);
    }
    if (!checks.empty()) selected.push_back({category.name, checks});
  }

  if (selected.empty()) return complain("validate: no check matches the patterns given", kExitUsage);
  if (list) {
    for (const auto& [category, checks] : selected) {
      std::cout << category << "\n";
      for (const Check* c : checks) {
        std::string name = c->name;
        name.resize(std::max<size_t>(name.size() + 2, 36), ' ');
        std::cout << "  " << name << c->summary << "\n";
      }
    }
    return kExitOk;
  }
  if (options.library.empty()) return complain("validate: which library? (see modhost validate --help)", kExitUsage);

  if (child) {
    installCrashGuard(true);
    std::vector<const Check*> checks;
    for (const auto& group : selected) checks.insert(checks.end(), group.second.begin(), group.second.end());
    runChecksAsChild(checks, options);
    return kExitOk;
  }
  if (options.inProcess) installCrashGuard(false);

  // Opened before the run: a bad path should not cost a whole run, nor be
  // taken for the library's failure.
  std::ofstream junit;
  if (!junitPath.empty()) {
    errno = 0;
    // The name is UTF-8 on every build; a path made from char8_t text keeps it
    // whole on Windows too, where a narrow name would pass through the ANSI code page.
    const std::u8string name(junitPath.begin(), junitPath.end());
    junit.open(std::filesystem::path(name), std::ios::binary);
    if (!junit)
      return complain("validate: cannot write " + junitPath + (errno ? std::string(": ") + std::strerror(errno) : ""),
                      kExitUsage);
    junit.imbue(std::locale::classic());
  }

  Report report;
  report.library = options.library;
  report.seed = options.seed;
  const bool text = !json && !summary;
  if (text) writeTextHeader(std::cout, report);
  std::cout.flush();
  std::string unusable;
  int notRun = 0;
  for (const auto& [category, checks] : selected) {
    std::vector<CheckResult> results;
    if (!unusable.empty()) {
      for (const Check* c : checks) results.push_back({c->name, Status::Skip, "not run: " + unusable, 0.0, {}});
      notRun += static_cast<int>(checks.size());
    } else {
      results = runGroup(checks, options);
      if (text) {
        writeTextGroup(std::cout, category, results, options.transcript);
        std::cout.flush();
      }
    }
    for (const CheckResult& r : results)
      if (r.name == "exports.present" && r.status != Status::Pass) unusable = "the library is not a loadable module library";
    report.groups.push_back({category, std::move(results)});
  }
  // The checks that could not run are one line in text; JSON and JUnit list each.
  if (text && notRun > 0) std::cout << formatInt(notRun) << " further checks not run: " << unusable << "\n";
  if (json) writeJson(std::cout, report);
  if (text || summary) std::cout << summaryLine(report) << "\n";
  if (junit.is_open()) {
    writeJunit(junit, report);
    junit.close();  // the buffered rest is written only here
    if (!junit) return complain("validate: cannot write " + junitPath, kExitUsage);
  }
  if (!unusable.empty() && !text) complain(options.library + ": " + unusable, kExitFailed);
  return report.passed() ? kExitOk : kExitFailed;
}
