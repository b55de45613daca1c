#include "host/checks/separate_load.h"

#include <random>
#include <system_error>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {
// A folder no one else has: create_directory answers false where one exists.
fs::path freshFolder(std::error_code& error) {
  const fs::path base = fs::temp_directory_path(error);
  if (error) return {};
  std::random_device entropy;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path folder = base / fmt::format("modhost-load-{:08x}{:08x}", entropy(), entropy());
    if (fs::create_directory(folder, error)) return folder;
    if (error) return {};
  }
  error = std::make_error_code(std::errc::file_exists);
  return {};
}
}  // namespace

SeparateLoad::SeparateLoad(CheckContext& c) {
  std::error_code error;
  folder_ = freshFolder(error);
  if (error) {
    c.fail("cannot make a folder for a second copy of the library: " + error.message());
    return;
  }
  // The same file name: a library may know itself by it.
  const std::string& path = c.libraryPath();
  const fs::path source(std::u8string(path.begin(), path.end()));
  const fs::path copy = folder_ / source.filename();
  if (!fs::copy_file(source, copy, error)) {
    c.fail("cannot copy the library for a second load: " + error.message());
    return;
  }
  const std::u8string copied = copy.u8string();
  session_ = std::make_unique<Session>(std::string(copied.begin(), copied.end()));
  if (session_->host == nullptr) {
    c.fail("a copy of the library: " + session_->error());
    session_.reset();
    return;
  }
  // The parent numbers the calls of one transcript a check; this is not it.
  session_->transcript.listen(nullptr);
}

SeparateLoad::~SeparateLoad() {
  session_.reset();  // a loaded library's file cannot be removed on Windows
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}
