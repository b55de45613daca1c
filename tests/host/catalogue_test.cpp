// The catalogue: each check's name is its category's name and its own, one
// of a kind, so that reports, patterns and the failing-check table can rely on it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/checks/check.h"

namespace {

TEST(Catalogue, EveryCheckHasOneNameUnderItsCategory) {
  std::set<std::string> names, categories;
  for (const CategoryChecks& category : catalogue()) {
    EXPECT_TRUE(categories.insert(category.name()).second) << "category listed twice: " << category.name();
    EXPECT_FALSE(category.checks.empty()) << category.name();
    const std::string prefix = std::string(category.name()) + ".";
    for (const Check& check : category.checks) {
      EXPECT_EQ(check.category, category.category) << check.name;
      EXPECT_TRUE(names.insert(check.name).second) << "registered twice: " << check.name;
      const std::string own = check.name.substr(0, prefix.size()) == prefix ? check.name.substr(prefix.size()) : "";
      // A name given in full again ("calling.calling.x") or without one reads as another check.
      EXPECT_TRUE(!own.empty() && own.find('.') == std::string::npos) << check.name;
    }
  }
}

}  // namespace
