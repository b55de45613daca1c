// Exports and ordinals: the two functions, nothing else.
#include <algorithm>

#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/text/format.h"

namespace {
// Compares the library's export table with the two names it should hold. The order of this array
// matters: the ordinals check expects the name at index i to have ordinal i + 1. onlyThese and
// ordinals each read the table anew and stop with the reader's message when that fails.
const char* const kExports[] = {"getModuleProperties", "makeModule"};

// Has no expectation of its own; the outcome is whatever loading leaves in the context.
void present(CheckContext& c) { c.load(); }

void onlyThese(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  ExportTable table;
  const std::string why = s->library.readExports(table);
  if (!c.expect(why.empty(), "cannot read the export table: " + why)) return;
  std::vector<std::string> extra;
  // An export without a name matches neither string, so it counts as extra and is listed by
  // number, for instance "ordinal 3".
  for (const ExportEntry& e : table.entries)
    if (std::find(std::begin(kExports), std::end(kExports), e.name) == std::end(kExports))
      extra.push_back(e.name.empty() ? fmt::format("ordinal {}", e.ordinal) : e.name);
  std::string list;
  for (const std::string& name : extra) list += (list.empty() ? "" : ", ") + name;
  c.expect(extra.empty(), "exports more than its two functions: " + list);
}

void ordinals(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  ExportTable table;
  const std::string why = s->library.readExports(table);
  if (!c.expect(why.empty(), "cannot read the export table: " + why)) return;
  if (!table.hasOrdinals) return c.skip("the file format has no ordinals");
  for (int i = 0; i < 2; ++i) {
    auto it = std::find_if(table.entries.begin(), table.entries.end(),
                           [&](const ExportEntry& e) { return e.name == kExports[i]; });
    // Moves on to the other name when this one is missing, since the end iterator must not be
    // dereferenced below.
    if (!c.expect(it != table.entries.end(), std::string(kExports[i]) + " is not exported by name")) continue;
    c.expect(it->ordinal == i + 1, fmt::format("{} has ordinal {}, not {}", kExports[i], it->ordinal, i + 1));
  }
}
}  // namespace

CheckTable exportChecks() {
  return {Category::Exports,
          {
              {"present", "the library loads and exports getModuleProperties and makeModule", present},
              {"only-these", "no export besides the two functions", onlyThese},
              {"ordinals", "getModuleProperties is ordinal 1 and makeModule ordinal 2, by name", ordinals},
          }};
}
