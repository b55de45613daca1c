#pragma once
// A conformance check: a stable name, a line that says what it checks, and
// the routine that runs it against a library.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/hosting/session.h"

enum class Status { Pass, Warn, Skip, Fail, Crash, Timeout };
const char* statusName(Status status);
bool statusFromName(const std::string& name, Status& status);
// Whether a status makes validation fail.
bool isFailure(Status status);
// Whether a check's warning is a failure under validate's --strict-realtime.
bool strictRealtimeHardens(const std::string& check);

struct CheckResult {
  std::string name;
  Status status = Status::Pass;
  std::string message;
  double seconds = 0.0;
  std::vector<std::string> transcript;  // with --transcript; after a crash or hang, the last calls always
  std::string cause;                    // a skip: the earlier fault that kept the check from running
};

class CheckContext {
 public:
  CheckContext(std::string libraryPath, uint64_t seed) : libraryPath_(std::move(libraryPath)), seed_(seed) {}

  const std::string& libraryPath() const { return libraryPath_; }
  uint64_t seed() const { return seed_; }

  // Loads the library and binds its exports; on failure fails the check.
  Session* load();
  Session* session() { return session_.get(); }
  void unload() { session_.reset(); }

  // The worst report wins; the first message of the worst status is kept.
  void fail(const std::string& message) { report(Status::Fail, message); }
  void warn(const std::string& message) { report(Status::Warn, message); }
  void skip(const std::string& message) { report(Status::Skip, message); }
  bool failed() const { return status_ == Status::Fail; }
  // Fails when `ok` is false; answers ok.
  bool expect(bool ok, const std::string& message) {
    if (!ok) fail(message);
    return ok;
  }

  Status status() const { return status_; }
  const std::string& message() const { return message_; }
  std::unique_ptr<Session> takeSession() { return std::move(session_); }

 private:
  void report(Status status, const std::string& message);
  std::string libraryPath_;
  uint64_t seed_;
  Status status_ = Status::Pass;
  std::string message_;
  std::unique_ptr<Session> session_;
};

// The categories, in running order.
enum class Category {
  Exports,
  Description,
  Records,
  Dispatcher,
  Pins,
  Lifecycle,
  Stream,
  Instances,
  Blocks,
  Buffers,
  Inputs,
  Text,
  Calling,
  Threads,
  Realtime,
};
const char* name(Category category);

struct Check {
  Category category;
  std::string name;     // category.short-name, stable: reports and patterns rely on it
  std::string summary;  // one line
  void (*run)(CheckContext& context);
};

// One line of a category's list: the name within the category, its
// summary and its routine.
struct CheckEntry {
  const char* name;
  const char* summary;
  void (*run)(CheckContext& context);
};

// A category's own list, as its file gives it.
struct CheckTable {
  Category category;
  std::vector<CheckEntry> entries;
};

struct CategoryChecks {
  Category category;
  std::vector<Check> checks;
  const char* name() const { return ::name(category); }
};

// The whole catalogue, in running order.
const std::vector<CategoryChecks>& catalogue();

// Checks chosen to run, by category, in catalogue order.
using Selection = std::vector<std::pair<std::string, std::vector<const Check*>>>;

// Patterns: comma-separated, '*' matches any run of characters; a pattern
// without '*' or '.' matches a whole category.
bool matchesAny(const std::string& name, const std::vector<std::string>& patterns);

// Runs one check in this process.
CheckResult runCheck(const Check& check, const std::string& libraryPath, uint64_t seed, bool withTranscript);

// The seed of one check: the run's seed mixed with the check's name, so a
// check sees the same numbers whatever else is selected.
uint64_t checkSeed(uint64_t seed, const std::string& name);
