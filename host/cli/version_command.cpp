/*
 * Builds the line with modhost's version and platform; validate reports carry it too.
 */
#include "host/cli/command.h"

std::string versionLine() {
#if defined(_WIN32)
  const char* build = "Windows i386";
#else
  const char* build = "Linux i386";
#endif
  return std::string("modhost ") + MODHOST_VERSION + " (" + build + ")";
}
