#include "host/media/output_file.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace {
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
}  // namespace

OutputFile::~OutputFile() {
  if (!open_) return;
  close();
  discardOutput(staged_);
}

bool OutputFile::fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

std::string temporaryPathFor(const std::string& target, unsigned long pid, int attempt) {
  const std::filesystem::path path = pathOf(target);
  const std::string name = utf8Of(path.filename());
  const std::string file = attempt == 0 ? fmt::format(".{}.{}.tmp", name, pid) : fmt::format(".{}.{}-{}.tmp", name, pid, attempt);
  return utf8Of(path.parent_path() / pathOf(file));
}

std::string resolvedTarget(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(pathOf(path), error);
  return error || resolved.empty() ? path : utf8Of(resolved);
}
