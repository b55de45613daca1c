/*
 * Opens first and then judges the open descriptor, so the file whose type was checked is the one
 * that is read. handle_ is set only after every check has passed, and read() and the destructor go
 * by it.
 */
#include "host/text/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/text/error_text.h"

InputFile::InputFile(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR means that a leading part of the path is no directory, so nothing can exist below
    // it.
    refusal_ = errno == ENOENT || errno == ENOTDIR ? kNoSuchFile : errorText(errno);
    return;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    refusal_ = errorText(errno);
  } else if (S_ISDIR(status.st_mode)) {
    refusal_ = kIsDirectory;
  } else if (!S_ISREG(status.st_mode)) {
    refusal_ = kNotRegularFile;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    refusal_ = errorText(errno);
  }
  if (!refusal_.empty()) {
    ::close(fd);
    // handle_ is still -1, so read() answers 0 and the destructor does not close the descriptor a
    // second time.
    return;
  }
  handle_ = fd;
  size_ = static_cast<uint64_t>(status.st_size);
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

size_t InputFile::read(void* into, size_t most) {
  if (handle_ < 0) return 0;
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), into, most);
    if (got >= 0) return static_cast<size_t>(got);
    // A signal arrived before any byte was read; that is no failure, so the read is tried again.
    if (errno == EINTR) continue;
    refusal_ = errorText(errno);
    return 0;
  }
}
