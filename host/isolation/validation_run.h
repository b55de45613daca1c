#pragma once
// One run of validate: a library at one seed, the checks chosen, each
// category in a child of its own (or all in one), the gate after
// exports.present, and what every check found.
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/checks/check.h"
#include "host/isolation/runner.h"

// The checks to run, by category, in catalogue order: those `only` matches
// (every one when it is empty) and `skip` does not.
Selection selectChecks(const std::vector<std::string>& only, const std::vector<std::string>& skip);

struct ValidationResults {
  std::vector<std::pair<std::string, std::vector<CheckResult>>> groups;  // category, its results
  bool incomplete = false;  // --max-time stopped it
  std::string unusable;     // why the checks after exports.present did not run; empty: they ran
  std::vector<std::string> libraryOutput;  // lines the library printed, the first few
  size_t libraryOutputNotShown = 0;        // and how many more
};

class ValidationRun {
 public:
  // `printed`: where each line the library prints goes at once; null: into
  // the results alone.
  ValidationRun(const Selection& selection, const RunOptions& options, std::ostream* printed)
      : selection_(selection), options_(options), printed_(printed) {}
  // Told of each check as it finishes, in order, with its category.
  std::function<void(const std::string& category, const CheckResult& result)> finished;

  ValidationResults run();

 private:
  // The checks that share a child: a category each, or all of them in one.
  std::vector<std::vector<const Check*>> batches() const;
  const Selection& selection_;
  RunOptions options_;
  std::ostream* printed_;
};
