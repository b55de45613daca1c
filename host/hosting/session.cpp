#include "host/hosting/session.h"

Session::Session(const std::string& path) {
  loadError = library.open(path);
  if (!loadError.empty()) return;
  auto bound = std::make_unique<ModuleHost>(library, caller, transcript);
  if (bound->ok()) host = std::move(bound);
}

std::string Session::error() const {
  if (!loadError.empty()) return "cannot load: " + loadError;
  if (host == nullptr) return "does not export getModuleProperties and makeModule";
  return "";
}
