// Renders run for hours at high rates: files past 2 GiB on the 32-bit build too.
#define _FILE_OFFSET_BITS 64

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/media/file_system.h"
#include "host/media/output_file.h"

namespace {
constexpr int kAttempts = 10;

std::string systemError() { return std::strerror(errno); }

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// An unnamed file in `folder`, named only once whole: nothing is left when
// the process ends before. -1 where the file system has no such files.
int createUnnamed(const std::string& folder) {
  if (access("/proc/self/fd", X_OK) != 0) return -1;  // the only way to name it later
  return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Opening a FIFO that nobody reads would wait for ever.
int openInPlace(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
}  // namespace

std::string OutputFile::create(const std::string& path) {
  staged_ = {path, resolvedTarget(path), "", false};
  struct stat existing {};
  const bool exists = stat(staged_.target.c_str(), &existing) == 0;
  int fd = -1;
  if (exists && !S_ISREG(existing.st_mode)) {
    staged_.inPlace = true;
    fd = openInPlace(staged_.target);
  } else {
    fd = createUnnamed(folderOf(staged_.target));
    unnamed_ = fd >= 0;
    for (int attempt = 0; fd < 0 && attempt < kAttempts; ++attempt) {
      staged_.temporary = temporaryPathFor(staged_.target, static_cast<unsigned long>(getpid()), attempt);
      fd = open(staged_.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    // A replaced file keeps its permissions.
    if (fd >= 0 && exists) fchmod(fd, existing.st_mode & 07777);
  }
  if (fd < 0) {
    const std::string why = systemError();
    staged_.temporary.clear();
    return why;
  }
  handle_ = fd;
  open_ = true;
  return "";
}

std::string writeSome(intptr_t handle, const char* data, size_t bytes, size_t& written) {
  ssize_t n = -1;
  do n = ::write(static_cast<int>(handle), data, bytes);
  while (n < 0 && errno == EINTR);
  written = n > 0 ? static_cast<size_t>(n) : 0;
  return n < 0 ? systemError() : n == 0 ? std::strerror(ENOSPC) : "";
}

std::string seekTo(intptr_t handle, int64_t position) {
  return lseek(static_cast<int>(handle), static_cast<off_t>(position), SEEK_SET) < 0 ? systemError() : "";
}

bool OutputFile::settle() {
  const int fd = static_cast<int>(handle_);
  // Whole on disk before it replaces anything.
  if (!staged_.inPlace && fsync(fd) != 0) return fail(systemError());
  if (!unnamed_) return true;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    staged_.temporary = temporaryPathFor(staged_.target, static_cast<unsigned long>(getpid()), attempt);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, staged_.temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      unnamed_ = false;
      return true;
    }
    const int error = errno;
    staged_.temporary.clear();
    if (error != EEXIST) return fail(std::strerror(error));
  }
  return fail(std::strerror(EEXIST));
}

std::string closeHandle(intptr_t handle) { return ::close(static_cast<int>(handle)) == 0 ? "" : systemError(); }

std::string replaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? "" : systemError();
}

void removeFile(const std::string& path) { unlink(path.c_str()); }
