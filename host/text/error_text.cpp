#include "host/text/error_text.h"

#include <cerrno>

#include <fmt/format.h>

namespace {
struct Known {
  int error;
  const char* text;
};

// The values a read or a write of a file or a standard stream can give.
// Some of them the Windows C runtime does not define.
constexpr Known kKnown[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EEXIST, "File exists"},
    {ENODEV, "No such device"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {ETXTBSY, "Text file busy"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {ESPIPE, "Illegal seek"},
    {EROFS, "Read-only file system"},
    {EPIPE, "Broken pipe"},
    {ENAMETOOLONG, "File name too long"},
#if defined(ELOOP)
    {ELOOP, "Too many levels of symbolic links"},
#endif
#if defined(EDQUOT)
    {EDQUOT, "Disk quota exceeded"},
#endif
#if defined(ESTALE)
    {ESTALE, "Stale file handle"},
#endif
};
}  // namespace

std::string errorText(int error) {
  for (const Known& k : kKnown)
    if (k.error == error) return k.text;
  return fmt::format("error {}", error);
}
