/*
 * Loads a library, binds its exports through a ModuleHost and creates instances on it, having the
 * caller watch the floating-point environment around loading and unloading. A failed load or a
 * missing export leaves the host null, and error() tells the two apart.
 */
#include "host/hosting/session.h"

#include "host/calling/fp_environment.h"
#include "host/hosting/instance.h"

Session::Session(const std::string& path) {
  // A library's init functions run while it loads, outside any call.
  caller.keepEnvironment(readFpEnvironment());
  loadError = library.open(path);
  caller.watchEnvironment("while loading the library");
  if (!loadError.empty()) return;
  auto bound = std::make_unique<ModuleHost>(library, caller, transcript);
  if (bound->ok()) host = std::move(bound);
}

Session::~Session() { closeLibrary(); }

void Session::closeLibrary() {
  // The host holds a reference to the library, so it goes first.
  host.reset();
  if (!library.isOpen()) return;
  caller.watchEnvironment("between calls, seen before unloading the library");
  library.close();
  caller.watchEnvironment("while unloading the library");
}

std::string Session::error() const {
  // The read step's refusal says what is wrong with the file itself.
  if (!loadError.empty()) return library.refused() ? loadError : "cannot load: " + loadError;
  if (host == nullptr) return "does not export getModuleProperties and makeModule";
  return "";
}

std::unique_ptr<Instance> Session::createInstance(const InstanceSetup& setup) {
  // Called for its effect, the result being dropped: the module is described before a part is
  // made.
  host->description();
  auto instance = std::make_unique<Instance>(*host);
  if (!instance->create(setup.withGui)) return nullptr;
  // Rng sets the lowest bit of its seed, so seeds 2 and 3 give the same noise.
  instance->noise = Rng(setup.seed);
  instance->setup(setup.sampleRate, setup.blockSize, setup.pinCount);
  return instance;
}
