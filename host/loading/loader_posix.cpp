#include <dlfcn.h>

#include "host/loading/loader.h"

std::string Library::load(const std::string& path) {
  // RTLD_LOCAL: two libraries' framework copies must not see each other.
  // A path without a slash would be looked up in the system's library path.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ != nullptr) return "";
  const char* why = dlerror();
  return why != nullptr ? why : "cannot load";
}

void Library::close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

const void* Library::symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}
