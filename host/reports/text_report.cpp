/*
 * Prints validate's results as text while they arrive, and derives the counts and verdicts behind
 * the summary lines. A TextReport is driven in order: header, then check for each result, then
 * finish. Between those calls it remembers the current category, the faults seen and the checks
 * that were not run, and finish turns the last two into closing lines. The catalogue writers stand
 * apart and list a selection without running it.
 */
#include "host/reports/report.h"
#include <fmt/format.h>

#include "host/text/format.h"

namespace {
constexpr Status kAllStatuses[] = {Status::Pass, Status::Warn, Status::Skip, Status::Fail, Status::Crash, Status::Timeout};

// The sequences stay in force until a reset, which the caller has to append.
const char* colourOf(Status s) {
  switch (s) {
    case Status::Pass: return "\033[32m";
    case Status::Warn: return "\033[33m";
    case Status::Skip: return "\033[2m";
    case Status::Fail:
    case Status::Crash:
    case Status::Timeout: return "\033[1;31m";
  }
  return "";
}
}  // namespace

int Report::count(Status status) const {
  int n = 0;
  for (const auto& group : groups)
    for (const CheckResult& r : group.second) n += r.status == status;
  return n;
}

int Report::total() const {
  int n = 0;
  for (const auto& group : groups) n += static_cast<int>(group.second.size());
  return n;
}

bool Report::passed() const {
  return !incomplete && count(Status::Fail) == 0 && count(Status::Crash) == 0 && count(Status::Timeout) == 0;
}

// A report that did not pass and has no fault can only be one that was stopped, hence INCOMPLETE.
// A fault outweighs the time limit: a stopped run with one failure is FAIL.
const char* verdictOf(const Report& r) {
  return !r.passed() && r.count(Status::Fail) + r.count(Status::Crash) + r.count(Status::Timeout) == 0
             ? "INCOMPLETE"
             : r.passed() ? "PASS" : "FAIL";
}

std::string summaryLine(const Report& r) {
  std::string line = r.library + ": " + verdictOf(r) + ", " + plural(r.total(), "check") + ":";
  const char* separator = " ";
  // Every status is listed, zeros included, so the line has the same shape for each run.
  for (Status s : kAllStatuses) {
    line += separator + formatInt(r.count(s)) + " " + statusName(s);
    separator = ", ";
  }
  return line + fmt::format(" (seed {})", r.seed);
}

// A refused run is counted apart and its report is not asked for a verdict. The library and seed
// numbers come from the caller, while the run count is the size of the list: two libraries at
// three seeds read "2 libraries at 3 seeds, 6 runs". At one seed that middle part is left out.
std::string runsSummaryLine(const std::vector<Run>& runs, int libraries, int seeds) {
  int pass = 0, fail = 0, incomplete = 0, refused = 0;
  for (const Run& run : runs) {
    if (!run.refusal.empty()) {
      ++refused;
      continue;
    }
    const std::string verdict = verdictOf(run.report);
    pass += verdict == "PASS";
    fail += verdict == "FAIL";
    incomplete += verdict == "INCOMPLETE";
  }
  const std::string what = libraries == 1 ? "1 library" : formatInt(libraries) + " libraries";
  const std::string atSeeds = seeds == 1 ? "" : fmt::format(" at {} seeds, {}", seeds, plural(static_cast<int64_t>(runs.size()), "run"));
  return fmt::format("{}{}: {} PASS, {} FAIL, {} INCOMPLETE, {} refused", what, atSeeds, pass, fail, incomplete, refused);
}

std::string TextReport::status(Status s) const {
  std::string word = statusName(s);
  // Measured on the bare word, since colour codes take bytes but no columns. The subtraction is
  // unsigned, so a status word must not exceed eight characters.
  const std::string padding(8 - word.size(), ' ');
  return style_.colour ? colourOf(s) + word + "\033[0m" + padding : word + padding;
}

void TextReport::header(const Report& r) {
  out_ << "modhost validate " << r.library << "\nseed " << formatUint(r.seed) << "\n";
  out_.flush();
}

void TextReport::check(const std::string& category, const CheckResult& c) {
  // Comes before the onlyFailed filter, so checks that were not run are still tallied when only
  // failures are shown. The search through the list keeps the causes in the order they were first
  // seen.
  if (!c.cause.empty()) {
    for (auto& [cause, n] : notRun_)
      if (cause == c.cause) return void(++n);
    notRun_.push_back({c.cause, 1});
    return;
  }
  if (style_.onlyFailed && (c.status == Status::Pass || c.status == Status::Skip)) return;
  std::string message = c.message;
  bool repeated = false;
  // The key joins status and message, so a crash and a failure with equal text remain two faults.
  // The first check with a key prints its message in full; later ones refer to that check by name.
  // A fault without a message is not grouped.
  if (isFailure(c.status) && !c.message.empty()) {
    Fault& fault = faults_[std::string(statusName(c.status)) + "\t" + c.message];
    if (fault.count++ == 0) {
      fault.first = c.name;
      faultOrder_.push_back(std::string(statusName(c.status)) + "\t" + c.message);
    } else {
      message = "the same " + std::string(statusName(c.status)) + " as " + fault.first;
      repeated = true;
    }
  }
  // Placed after the filters, so a category with nothing to show gets no heading. Results of one
  // category must come in succession, or the heading is printed again.
  if (category != category_) {
    category_ = category;
    out_ << category << "\n";
  }
  out_ << "  " << status(c.status) << c.name;
  if (!message.empty()) out_ << ": " << message;
  if (style_.times) {
    const std::string seconds = formatSeconds(c.seconds);
    // Cuts three of the six decimals without rounding: "0.012945" becomes "0.012".
    out_ << "  (" << seconds.substr(0, seconds.size() - 3) << " s)";  // to the millisecond
  }
  out_ << "\n";
  // After a crash or hang the calls that led to it come along; all of them with --transcript.
  const bool tail = (c.status == Status::Crash || c.status == Status::Timeout) && !repeated;
  // A repeated fault omits its last calls, as the first one has shown its own; the transcript
  // option prints them regardless.
  if ((style_.transcript || tail) && !c.transcript.empty()) {
    if (!style_.transcript) out_ << "      last calls:\n";
    for (const std::string& line : c.transcript) out_ << "      " << line << "\n";
  }
  out_.flush();
}

void TextReport::finish(const Report& r) {
  // The map is sorted by key, so this separate list is what keeps the faults in order of
  // appearance.
  for (const std::string& key : faultOrder_) {
    const Fault& fault = faults_[key];
    // The status word is the part of the key before the first tab. A fault seen once was already
    // told in full and needs no line here.
    if (fault.count > 1) out_ << fault.first << ": the same " << key.substr(0, key.find('\t')) << " in " << plural(fault.count, "check") << "\n";
  }
  for (const auto& [cause, n] : notRun_) out_ << cause << ": " << plural(n, "check") << " not run\n";
  out_ << summaryLine(r) << "\n";
  out_.flush();
}

void writeCatalogue(std::ostream& out, const Selection& selection) {
  for (const auto& [category, checks] : selection) {
    out << category << "\n";
    // The two spaces belong to the padded text, so a name too long for the 34 columns still stands
    // clear of its summary.
    for (const Check* c : checks) out << fmt::format("  {:<34}{}\n", c->name + "  ", c->summary);
  }
}

void writeCatalogueJson(std::ostream& out, const Selection& selection) {
  out << "{\n  \"checks\": [";
  bool first = true;
  for (const auto& [category, checks] : selection)
    for (const Check* c : checks) {
      // The comma goes in front of every entry but the first, across categories, so none trails;
      // an empty selection gives an empty array.
      out << (first ? "\n" : ",\n") << "    {\"name\": " << jsonString(c->name) << ", \"category\": " << jsonString(category)
          << ", \"summary\": " << jsonString(c->summary) << "}";
      first = false;
    }
  out << "\n  ]\n}\n";
}
