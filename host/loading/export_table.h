#pragma once
// What a library exports, as read from its file.
#include <cstdint>
#include <string>
#include <vector>

struct ExportEntry {
  std::string name;  // empty for an export by ordinal only
  int ordinal = 0;   // 0 where the format has no ordinals (ELF)
  uint32_t address = 0;  // relative to the image base (PE) or the symbol's value (ELF)
};

struct ExportTable {
  std::string directoryName;  // the name the export directory gives itself; empty on ELF
  bool hasOrdinals = false;
  std::vector<ExportEntry> entries;
};
