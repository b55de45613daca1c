#pragma once
// Who wrote a report: what every JSON report of modhost begins with.
#include <ostream>
#include <string>
#include <vector>

struct Tool {
  std::string name, version, build;  // "modhost", "1.0.0", "Linux i386"
};

// {"tool": ..., "version": ..., "build": ..., "libraries": [...]}, the one
// shape of a report however many libraries it covers; each item a JSON
// object as text.
void writeJsonLibraries(std::ostream& out, const Tool& tool, const std::vector<std::string>& libraries);
