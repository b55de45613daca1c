// The ELF export reader on arbitrary bytes: never reads outside them, and a
// table it answers holds only names that ended within the file.
#include <cstdlib>

#include "host/loading/export_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExportTable table;
  const std::string why = readElfExports(data, size, table);
  if (!why.empty() && !table.entries.empty()) std::abort();  // a failure is never a partial table
  for (const ExportEntry& e : table.entries)
    if (e.name.size() >= size) std::abort();
  return 0;
}
