/*
 * Filters the catalogue into a selection by category, runs it batch by batch through runGroup and
 * files each result under its category. The batches share one RunState, so what one leaves there
 * reaches the next. Once exports.present does not pass while state.stopped is empty, later batches
 * are not run: their checks get Skip results, told and filed like the others.
 */
#include "host/isolation/validation_run.h"

#include <map>

#include "host/isolation/library_output.h"

Selection selectChecks(const std::vector<std::string>& only, const std::vector<std::string>& skip) {
  Selection selected;
  for (const CategoryChecks& category : catalogue()) {
    std::vector<const Check*> checks;
    for (const Check& check : category.checks)
      if ((only.empty() || matchesAny(check.name, only)) && !matchesAny(check.name, skip)) checks.push_back(&check);
    if (!checks.empty()) selected.push_back({category.name(), checks});
  }
  return selected;
}

std::vector<std::vector<const Check*>> ValidationRun::batches() const {
  std::vector<std::vector<const Check*>> batches;
  for (const auto& [name, checks] : selection_) {
    // In process, all categories share the first batch; otherwise each opens its own. Categories
    // of 3 and 2 checks give batches of 3 and 2, or one of 5.
    if (!options_.inProcess || batches.empty()) batches.emplace_back();
    batches.back().insert(batches.back().end(), checks.begin(), checks.end());
  }
  return batches;
}

ValidationResults ValidationRun::run() {
  ValidationResults results;
  // An in-process batch spans categories, so a result finds its group through its check, not its
  // batch.
  std::map<const Check*, size_t> groupOf;
  for (const auto& [name, checks] : selection_) {
    for (const Check* check : checks) groupOf[check] = results.groups.size();
    results.groups.push_back({name, {}});
  }
  auto tell = [&](const Check* check, const CheckResult& r) {
    if (finished) finished(results.groups[groupOf[check]].first, r);
  };
  LibraryOutput printed(printed_);
  RunOptions options = options_;
  options.libraryOutput = [&](const std::string& line) { printed.line(line); };
  RunState state;
  for (const std::vector<const Check*>& batch : batches()) {
    std::vector<CheckResult> found;
    if (!results.unusable.empty()) {
      for (const Check* check : batch) {
        found.push_back({check->name, Status::Skip, "not run: " + results.unusable, 0.0, {}, results.unusable});
        tell(check, found.back());
      }
    } else {
      // runGroup tells of the batch's checks in their order.
      size_t told = 0;
      // Results are matched to checks by position; a report past the batch's end is dropped, not
      // indexed.
      options.finished = [&](const CheckResult& r) {
        if (told < batch.size()) tell(batch[told++], r);
      };
      found = runGroup(batch, options, state);
    }
    for (size_t i = 0; i < found.size() && i < batch.size(); ++i) {
      if (found[i].name == "exports.present" && found[i].status != Status::Pass && state.stopped.empty())
        results.unusable = kNotAModule;
      results.groups[groupOf[batch[i]]].second.push_back(std::move(found[i]));
    }
  }
  results.incomplete = state.outOfTime;
  results.libraryOutput = printed.kept();
  results.libraryOutputNotShown = printed.notShown();
  return results;
}
