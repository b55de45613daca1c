#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/isolation/held_handles.h"

namespace {
// Where the null device is held: high, where a library that closes what
// it finds above its own finds it too.
constexpr int kHighSentinel = 1000;

void keep(std::vector<long long>& into, int fd) {
  if (fd >= 0) into.push_back(fd);
}
}  // namespace

const char* const kHandleNoun = "descriptor";

HandleState handleState(long long handle) {
  HandleState state;
  const int fd = static_cast<int>(handle);
  struct stat s {};
  if (fstat(fd, &s) != 0) return state;
  state.open = true;
  state.kind = static_cast<uint32_t>(s.st_mode);
  state.object[0] = static_cast<uint64_t>(s.st_dev);
  state.object[1] = static_cast<uint64_t>(s.st_ino);
  state.flags[0] = static_cast<uint32_t>(fcntl(fd, F_GETFL));
  state.flags[1] = static_cast<uint32_t>(fcntl(fd, F_GETFD));
  return state;
}

std::vector<long long> openSentinels() {
  std::vector<long long> sentinels;
  // Never blocking: a library that writes to it is not stopped for ever.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    keep(sentinels, ends[0]);
    keep(sentinels, ends[1]);
  }
  keep(sentinels, open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  rlimit limit{};
  if (null >= 0 && getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
      (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(kHighSentinel))) {
    const int high = fcntl(null, F_DUPFD_CLOEXEC, kHighSentinel);
    if (high >= 0) {
      close(null);
      keep(sentinels, high);
      return sentinels;
    }
  }
  keep(sentinels, null);
  return sentinels;
}

void closeSentinel(long long handle) { close(static_cast<int>(handle)); }

long long standardHandle(int stream) { return fcntl(stream, F_GETFD) == -1 ? -1 : stream; }

std::string handleNumber(long long handle) { return std::to_string(handle); }
