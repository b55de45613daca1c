#pragma once
// A module library opened with a host around it: its transcript, the caller
// every call goes through and the host callbacks. info, every check and the
// scenario tests start from one.
#include <memory>
#include <string>

#include "host/calling/caller.h"
#include "host/calling/transcript.h"
#include "host/hosting/module_host.h"
#include "host/loading/loader.h"

class Session {
 public:
  explicit Session(const std::string& path);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Why the library cannot be used, as one phrase; empty when host is set.
  std::string error() const;

  Library library;
  Transcript transcript;
  Caller caller{transcript};
  std::unique_ptr<ModuleHost> host;  // null unless the library loaded and exports both entries
  std::string loadError;             // the loader's reason; empty when the library loaded
};
