/*
 * Builds each output under a staged name and swaps it in by rename, leaving system calls to the
 * functions of file_system.h. The first error is kept and makes later writes, seeks and finish()
 * fail, so a caller may check late. A file whose finish() succeeds outlives its object through its
 * StagedOutput, which goes to commitOutput() or discardOutput().
 */
#include "host/media/output_file.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "host/media/file_system.h"

namespace {
// Through char8_t, so that the bytes are taken as UTF-8 and not in the system's narrow encoding.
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
  // Closed before removal; after a successful finish() open_ is false and the staged file is left
  // for commitOutput().
  close();
  discardOutput(staged_);
}

bool OutputFile::write(const void* data, size_t bytes) {
  if (!open_ || !error_.empty()) return fail("the file is not open");
  const char* at = static_cast<const char*>(data);
  while (bytes > 0) {
    size_t written = 0;
    if (const std::string why = writeSome(handle_, at, bytes, written); !why.empty()) return fail(why);
    at += written;
    bytes -= written;
    position_ += static_cast<int64_t>(written);
  }
  // Rewriting a header must not shrink the size: after 1000 bytes, seek(0) and 44 more, the
  // position is 44 and the size still 1000.
  if (position_ > size_) size_ = position_;
  return true;
}

bool OutputFile::seek(int64_t position) {
  if (!open_ || !error_.empty()) return fail("the file is not open");
  if (const std::string why = seekTo(handle_, position); !why.empty()) return fail(why);
  position_ = position;
  return true;
}

bool OutputFile::finish() {
  if (!open_ || !error_.empty()) return fail("the file is not open");
  if (!settle()) return false;
  // Cleared before closing, so that the destructor cannot close the handle again even when closing
  // fails.
  open_ = false;
  if (const std::string why = closeHandle(handle_); !why.empty()) {
    discardOutput(staged_);
    return fail(why);
  }
  return true;
}

void OutputFile::close() {
  if (!open_) return;
  closeHandle(handle_);
  open_ = false;
  // An unnamed file went with its handle.
  if (unnamed_) staged_.temporary.clear();
}

bool OutputFile::fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

std::string commitOutput(const StagedOutput& output) {
  if (output.inPlace) return "";
  if (output.temporary.empty()) return "it was not written whole";
  const std::string why = replaceFile(output.temporary, output.target);
  if (!why.empty()) discardOutput(output);
  return why;
}

void discardOutput(const StagedOutput& output) {
  if (!output.inPlace && !output.temporary.empty()) removeFile(output.temporary);
}

// Staying in the target's folder keeps the rename on one volume. For "a/out.wav" and pid 42,
// attempt 0 gives "a/.out.wav.42.tmp" and attempt 1 "a/.out.wav.42-1.tmp".
std::string temporaryPathFor(const std::string& target, unsigned long pid, int attempt) {
  const std::filesystem::path path = pathOf(target);
  const std::string name = utf8Of(path.filename());
  const std::string file = attempt == 0 ? fmt::format(".{}.{}.tmp", name, pid) : fmt::format(".{}.{}-{}.tmp", name, pid, attempt);
  return utf8Of(path.parent_path() / pathOf(file));
}

// The weak form accepts a file that does not exist yet; when resolving fails, the path is used as
// given.
std::string resolvedTarget(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(pathOf(path), error);
  return error || resolved.empty() ? path : utf8Of(resolved);
}
