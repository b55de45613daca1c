/*
 * Opens a module library, has its makeModule build an audio part against a stub host, and sends
 * that part Open. Callers then connect a buffer to each pin before they process. When loading or
 * making fails, record_ stays null and error_ says why: connect then answers false and the
 * destructor sends nothing, but process dereferences record_ unchecked.
 */
#include "bench/loaded_part.h"

#include "framework/abi/calling_convention.h"
#include "framework/abi/host_ops.h"
#include "framework/abi/module_properties.h"
#include "framework/abi/pin_properties.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using MakeModule = void*(PLUGCALL*)(int32_t index, int32_t kind, HostCallback callback, uint32_t hostCookie);

// Shared by every LoadedPart, since benchHost ignores its first argument: making a second part
// changes the answer the first one gets too.
int32_t pinCountAnswer = 0;

// Answers the pin count; every other request, a message or a sleep included,
// costs the part only the call.
int32_t PLUGCALL benchHost(void*, int32_t opcode, int32_t, int32_t, void*, float) {
  return opcode == static_cast<int32_t>(HostOp::GetPinCount) ? pinCountAnswer : 0;
}

MakeModule findMakeModule(const std::string& path) {
#ifdef _WIN32
  HMODULE library = LoadLibraryA(path.c_str());
  return library != nullptr ? reinterpret_cast<MakeModule>(GetProcAddress(library, "makeModule")) : nullptr;
#else
  // RTLD_NOW makes an unresolved symbol fail here rather than during a timed call; RTLD_LOCAL
  // keeps one library's symbols from resolving another's.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return library != nullptr ? reinterpret_cast<MakeModule>(dlsym(library, "makeModule")) : nullptr;
#endif
}

int32_t dispatch(AudioPlugRecord* r, AudioOp op, int32_t index = 0, void* pointer = nullptr) {
  return r->dispatcher(r, static_cast<int32_t>(op), index, 0, pointer, 0.0f);
}

}  // namespace

LoadedPart::LoadedPart(const std::string& libraryPath, int32_t pinCount) {
  const MakeModule make = findMakeModule(libraryPath);
  if (make == nullptr) {
    error_ = "cannot load " + libraryPath;
    return;
  }
  pinCountAnswer = pinCount;
  record_ = static_cast<AudioPlugRecord*>(make(0, static_cast<int32_t>(PartKind::Audio), &benchHost, 0));
  if (record_ == nullptr) {
    error_ = "makeModule made no audio part";
    return;
  }
  dispatch(record_, AudioOp::Open);
}

LoadedPart::~LoadedPart() {
  if (record_ != nullptr) dispatch(record_, AudioOp::Close);
}

bool LoadedPart::connect(int32_t pin, float* buffer) {
  PinProperties p{};
  // The part fills in p.variable, the address of its own buffer pointer. It keeps the pointer
  // written there, so the buffer must outlive the process calls.
  if (record_ == nullptr || dispatch(record_, AudioOp::GetPinProperties, pin, &p) != 1) return false;
  *static_cast<float**>(p.variable) = buffer;
  return true;
}
