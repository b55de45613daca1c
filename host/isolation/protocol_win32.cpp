/*
 * Fills a channel key with one call to the system's preferred generator, and writes bytes to a
 * handle until all are taken.
 */
#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

#include "host/isolation/protocol.h"

ChannelKey freshKey() {
  ChannelKey key;
  // A guessable key would be worse than none.
  if (BCryptGenRandom(nullptr, key.bytes, kKeySize, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) std::abort();
  return key;
}

bool writeChannel(long long channel, const char* bytes, size_t size) {
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(channel));
  DWORD written = 0;
  // A success that wrote nothing also ends it, or `at` would never advance.
  for (size_t at = 0; at < size; at += written)
    if (!WriteFile(handle, bytes + at, static_cast<DWORD>(size - at), &written, nullptr) || written == 0) return false;
  return true;
}
