#include "host/loading/library_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/loading/export_reader.h"

namespace {

// A library this large is no module library, and would cost modhost its memory.
constexpr uintmax_t kMaxFileSize = 512u << 20;

bool readAll(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
  // UTF-8 on every build: a path made from char8_t text keeps it whole on Windows too.
  const std::filesystem::path name(std::u8string(path.begin(), path.end()));
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  if (ec || !std::filesystem::exists(status)) {
    why = "cannot read: no such file";
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    why = "cannot read: it is a directory";
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(name, ec);
  if (!ec && size > kMaxFileSize) {
    why = "not a module library: " + std::to_string(size) + " bytes";
    return false;
  }
  errno = 0;
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    why = std::string("cannot read") + (errno ? std::string(": ") + std::strerror(errno) : "");
    return false;
  }
  // One read of the whole file: byte by byte it costs seconds under the sanitizers.
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  in.seekg(0, std::ios::beg);
  bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
  if (length > 0) in.read(reinterpret_cast<char*>(bytes.data()), length);
  if (!in || in.gcount() != length) {
    why = "cannot read";
    return false;
  }
  return true;
}

}  // namespace

LibraryFile readLibraryFile(const std::string& path) {
  LibraryFile file;
  std::vector<uint8_t> bytes;
  if (!readAll(path, bytes, file.refusal)) return file;
  const FileFormat format = fileFormat(bytes.data(), bytes.size());
#if defined(_WIN32)
  if (format == FileFormat::Elf && bytes.size() > 4 && bytes[4] == 1)
    file.refusal = "this is a 32-bit Linux library: use the linux modhost";
  else if (format != FileFormat::Pe)
    file.refusal = "not a module library: not a PE file";
  else
    file.refusal = readPeExports(bytes.data(), bytes.size(), file.exports);
#else
  if (format == FileFormat::Pe && isPe32(bytes.data(), bytes.size()))
    file.refusal = "this is a 32-bit Windows library: use the win32 modhost";
  else if (format != FileFormat::Elf)
    file.refusal = "not a module library: not an ELF file";
  else
    file.refusal = readElfExports(bytes.data(), bytes.size(), file.exports);
#endif
  // Also when the file is refused: what it says of itself helps to tell
  // which file it is (modhost.exe, or a Windows module on the linux build).
  if (format == FileFormat::Pe) file.versionError = readPeVersion(bytes.data(), bytes.size(), file.version);
  return file;
}
