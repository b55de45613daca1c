#include "host/loading/library_file.h"

#include "host/loading/export_reader.h"
#include "host/text/input_file.h"

namespace {
const char kTooLarge[] = "not a module library: larger than 256 MiB";
}  // namespace

LibraryFile readLibraryFile(const std::string& path) {
  LibraryFile file;
  std::string read;
  if (const std::string why = readWholeFile(path, kMaxLibraryBytes, kTooLarge, read); !why.empty()) {
    file.refusal = why == kTooLarge ? why : "cannot read: " + why;
    return file;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(read.data());
  const size_t size = read.size();
  const FileFormat format = fileFormat(data, size);
#if defined(_WIN32)
  if (format == FileFormat::Elf && size > 4 && data[4] == 1)
    file.refusal = "this is a 32-bit Linux library: use the linux modhost";
  else if (format != FileFormat::Pe)
    file.refusal = "not a module library: not a PE file";
  else
    file.refusal = readPeExports(data, size, file.exports);
#else
  if (format == FileFormat::Pe && isPe32(data, size))
    file.refusal = "this is a 32-bit Windows library: use the win32 modhost";
  else if (format != FileFormat::Elf)
    file.refusal = "not a module library: not an ELF file";
  else
    file.refusal = readElfExports(data, size, file.exports);
#endif
  // Also when the file is refused: what it says of itself helps to tell
  // which file it is (modhost.exe, or a Windows module on the linux build).
  if (format == FileFormat::Pe) file.versionError = readPeVersion(data, size, file.version);
  return file;
}
