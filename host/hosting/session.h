#pragma once
// A module library opened with a host around it: its transcript, the caller
// every call goes through and the host callbacks. info, every check and the
// scenario tests start from one.
#include <memory>
#include <string>

#include <cstdint>

#include "host/calling/caller.h"
#include "host/calling/transcript.h"
#include "host/hosting/module_host.h"
#include "host/loading/loader.h"

class Instance;

struct InstanceSetup {
  bool withGui = true;
  float sampleRate = 48000.0f;
  int32_t blockSize = 256;
  int32_t pinCount = -1;  // -1: as many as the audio part numbers
  uint64_t seed = 1;      // of the noise on streaming inputs
};

class Session {
 public:
  explicit Session(const std::string& path);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Why the library cannot be used, as one phrase; empty when host is set.
  std::string error() const;
  // An instance created and set up, not yet opened; null when makeModule
  // answers null. Needs host.
  std::unique_ptr<Instance> createInstance(const InstanceSetup& setup = {});
  // Unloads the library, watching what its fini functions do; the caller's
  // records stay. No instance may be left.
  void closeLibrary();

  Library library;
  Transcript transcript;
  Caller caller{transcript};
  std::unique_ptr<ModuleHost> host;  // null unless the library loaded and exports both entries
  std::string loadError;             // the loader's reason; empty when the library loaded
};
