#pragma once
// modhost's own read of a library file, before any system loader sees it:
// a file that cannot be read, is built for the other platform, is cut short
// or has an inconsistent export table is refused here, with one line that
// blames the file, never modhost.
#include <cstdint>
#include <string>

#include "host/loading/export_table.h"
#include "host/loading/version_resource.h"

// A module library is a few megabytes; a file past 256 MiB is something
// else, and read whole it would cost modhost that much memory.
inline constexpr uint64_t kMaxLibraryBytes = uint64_t{256} << 20;

struct LibraryFile {
  std::string refusal;  // empty when the file may be loaded
  ExportTable exports;  // read from the file when it may be
  // A PE file's, read when it may be loaded. The system loader never reads
  // it, so a damaged one is told (versionError), not refused.
  VersionResource version;
  std::string versionError;
};

LibraryFile readLibraryFile(const std::string& path);
