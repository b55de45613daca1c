#include "host/reports/tool.h"

#include <fmt/format.h>

#include "host/text/format.h"

void writeJsonLibraries(std::ostream& out, const Tool& tool, const std::vector<std::string>& libraries) {
  out << fmt::format("{{\n  \"tool\": {},\n  \"version\": {},\n  \"build\": {},\n  \"libraries\": [",
                     jsonString(tool.name), jsonString(tool.version), jsonString(tool.build));
  const char* separator = "\n    ";
  for (std::string item : libraries) {
    while (!item.empty() && item.back() == '\n') item.pop_back();
    // A string holds no raw line end, so each of these starts a line of the object.
    for (size_t at = item.find('\n'); at != std::string::npos; at = item.find('\n', at + 1)) item.insert(at + 1, "    ");
    out << separator << item;
    separator = ",\n    ";
  }
  out << (libraries.empty() ? "]\n}\n" : "\n  ]\n}\n");
}
