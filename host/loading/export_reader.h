#pragma once
// Readers of a library's export table straight from its file bytes, run by
// modhost itself before the system loader sees the file. The bytes are
// untrusted: every offset, size, count and address is checked against the
// file. Each reader answers an empty text when the table was read, else one
// phrase saying what is wrong; a failure is never an empty table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/loading/export_table.h"

enum class FileFormat { Elf, Pe, Other };

// What the first bytes say the file is.
FileFormat fileFormat(const uint8_t* data, size_t size);
// Whether a PE file is built for 32-bit x86.
bool isPe32(const uint8_t* data, size_t size);

// From the dynamic segment, as the dynamic loader reads it.
std::string readElfExports(const uint8_t* data, size_t size, ExportTable& table);
// From the export directory, through the section table.
std::string readPeExports(const uint8_t* data, size_t size, ExportTable& table);

// The phrase of a reader that found the table broken.
inline std::string brokenExportTable(const std::string& what) { return "broken export table: " + what; }
