/*
 * Gathers the checks of all categories into one catalogue, selects them by name and runs them one
 * at a time. Each category's table function is called once, and its entries get dotted names,
 * which patterns are matched against and seeds are derived from. A run gives the check a fresh
 * context, through which it loads the library and reports; the context keeps only the gravest
 * status and its message, and these become the result.
 */
#include "host/checks/check.h"

#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/hosting/rng.h"

const char* statusName(Status status) {
  switch (status) {
    case Status::Pass: return "pass";
    case Status::Warn: return "warn";
    case Status::Skip: return "skip";
    case Status::Fail: return "fail";
    case Status::Crash: return "crash";
    case Status::Timeout: return "timeout";
  }
  return "?";
}

// Tries each status against statusName, so the two can't disagree on spelling, but a new status
// must be added to this list too. On an unknown name, status is left untouched.
bool statusFromName(const std::string& name, Status& status) {
  for (Status s : {Status::Pass, Status::Warn, Status::Skip, Status::Fail, Status::Crash, Status::Timeout})
    if (name == statusName(s)) {
      status = s;
      return true;
    }
  return false;
}

bool isFailure(Status status) {
  return status == Status::Fail || status == Status::Crash || status == Status::Timeout;
}

// Compares the full catalogue name, so renaming that entry or its category must be followed here.
bool strictRealtimeHardens(const std::string& check) { return check == "realtime.audio-calls"; }

void CheckContext::report(Status status, const std::string& message) {
  // Skip is weaker than warn here: a check that warned and then skipped part
  // of its work still warned.
  auto rank = [](Status s) {
    switch (s) {
      case Status::Pass: return 0;
      case Status::Skip: return 1;
      case Status::Warn: return 2;
      default: return 3;
    }
  };
  // Strictly greater, so among equals the first message stays: a second failure doesn't replace
  // the first. Fail, Crash and Timeout share rank 3.
  if (rank(status) > rank(status_)) {
    status_ = status;
    message_ = message;
  }
}

// Loads the library on first use. The context owns the session, and a failed load is reported
// here, so a check that gets null just returns.
Session* CheckContext::load() {
  if (session_) return session_.get();
  session_ = std::make_unique<Session>(libraryPath_);
  if (session_->host == nullptr) {
    fail(session_->error());
    return nullptr;
  }
  return session_.get();
}

const char* name(Category category) {
  switch (category) {
    case Category::Exports: return "exports";
    case Category::Description: return "description";
    case Category::Records: return "records";
    case Category::Dispatcher: return "dispatcher";
    case Category::Pins: return "pins";
    case Category::Lifecycle: return "lifecycle";
    case Category::Stream: return "stream";
    case Category::Instances: return "instances";
    case Category::Blocks: return "blocks";
    case Category::Buffers: return "buffers";
    case Category::Inputs: return "inputs";
    case Category::Text: return "text";
    case Category::Calling: return "calling";
    case Category::Threads: return "threads";
    case Category::Realtime: return "realtime";
    default: return "?";
  }
}

const std::vector<CategoryChecks>& catalogue() {
  // Built on the first call and kept for the program's life, so references into it stay valid. The
  // order of the functions below is the order of the catalogue.
  static const std::vector<CategoryChecks> all = [] {
    std::vector<CategoryChecks> c;
    for (CheckTable (*table)() : {exportChecks, descriptionChecks, recordChecks, dispatcherChecks, pinChecks,
                                  lifecycleChecks, streamChecks, instanceChecks, blockChecks, bufferChecks,
                                  inputChecks, textChecks, callingChecks, threadChecks, realtimeChecks}) {
      const CheckTable t = table();
      c.push_back({t.category, {}});
      for (const CheckEntry& e : t.entries)
        c.back().checks.push_back({t.category, fmt::format("{}.{}", name(t.category), e.name), e.summary, e.run});
    }
    return c;
  }();
  return all;
}

namespace {
bool glob(const char* p, const char* s) {
  if (*p == '\0') return *s == '\0';
  // A star either matches nothing more or takes one character and stays in force: "*.full" takes
  // "lifecycle" one letter at a time, then matches ".full".
  if (*p == '*') return glob(p + 1, s) || (*s != '\0' && glob(p, s + 1));
  return *s == *p && glob(p + 1, s + 1);
}
}  // namespace

bool matchesAny(const std::string& name, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    // A pattern with neither star nor dot names a whole category. The dot is added before
    // comparing, so "pins" selects "pins.list" but "pin" doesn't.
    if (pattern.find_first_of("*.") == std::string::npos) {
      if (name.compare(0, pattern.size() + 1, pattern + ".") == 0) return true;
    } else if (glob(pattern.c_str(), name.c_str())) {
      return true;
    }
  }
  return false;
}

// Mixing in the name gives each check its own seed, which doesn't depend on what other checks run
// or in what order. The final | 1 keeps it from being zero.
uint64_t checkSeed(uint64_t seed, const std::string& name) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return mixBits(seed + h + 0x9E3779B97F4A7C15ull) | 1;
}

CheckResult runCheck(const Check& check, const std::string& libraryPath, uint64_t seed, bool withTranscript) {
  CheckResult result;
  result.name = check.name;
  const auto start = std::chrono::steady_clock::now();
  CheckContext context(libraryPath, checkSeed(seed, check.name));
  check.run(context);
  std::unique_ptr<Session> session = context.takeSession();
  if (withTranscript && session) result.transcript = session->transcript.lines();
  // The transcript must be copied before this, as it lives in the session. Dropping the session
  // here also counts its teardown in the seconds.
  session.reset();
  result.status = context.status();
  result.message = context.message();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}
