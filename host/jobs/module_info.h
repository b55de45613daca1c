#pragma once
// What info shows of a library: its version resource, description, exports
// and pin list, read through one instance that is opened and closed again.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/hosting/session.h"

struct InfoPin {
  ListedPin pin;
  int hostIndex;  // -1: the audio part gives it no number
};

struct ModuleInfo {
  std::string library;  // the path as given
  VersionResource version;   // the file's; none on ELF
  std::string versionError;  // why the one the file has cannot be read
  Description description;
  std::string exports;  // "name @ordinal, ..." and the export directory's own name
  uint32_t audioMagic = 0;
  bool guiPart = false;
  std::vector<InfoPin> pins;
  int numbered() const;
};

// Fills `info` from the session's library; `entering` hears the name of each
// step before it runs (a string that outlives it). Answers why the library
// is no module, or "".
std::string gatherModuleInfo(Session& session, ModuleInfo& info, const std::function<void(const char*)>& entering);
