/*
 * Fills a channel key from getrandom and writes a message's bytes to a descriptor, both looping
 * until the full size is done.
 */
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/isolation/protocol.h"

ChannelKey freshKey() {
  ChannelKey key;
  for (size_t at = 0; at < kKeySize;) {
    const ssize_t n = getrandom(key.bytes + at, kKeySize - at, 0);
    if (n > 0) at += static_cast<size_t>(n);
    else if (errno != EINTR) std::abort();  // a guessable key would be worse than none
  }
  return key;
}

bool writeChannel(long long channel, const char* bytes, size_t size) {
  for (size_t at = 0; at < size;) {
    const ssize_t n = write(static_cast<int>(channel), bytes + at, size - at);
    // A signal before anything was written leaves `at` unchanged, so the same bytes are tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}
