// The PE export reader on arbitrary bytes: never reads outside them, and a
// table it answers holds only names that ended within the file.
#include <cstdlib>

#include "host/loading/export_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExportTable table;
  const std::string why = readPeExports(data, size, table);
  if (!why.empty() && !table.entries.empty()) std::abort();
  for (const ExportEntry& e : table.entries)
    if (e.name.size() >= size || e.ordinal < 0 || e.ordinal > 0xFFFF) std::abort();
  (void)isPe32(data, size);
  (void)fileFormat(data, size);
  return 0;
}
