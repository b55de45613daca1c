#include "host/caller.h"

#include <vector>

#include "framework/calling_convention.h"

#if !defined(HOST_HAS_CALL_GUARD)
// Without the guard the call is made plainly and nothing is measured. Every
// argument is one 32-bit stack word, floats included, so one signature serves.
uint32_t guardedCall(const void* function, const uint32_t* w, int count, CallEffects& effects) {
  effects = CallEffects{};
  using F = uint32_t(PLUGCALL*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
  uint32_t a[8] = {};
  for (int i = 0; i < count && i < 8; ++i) a[i] = w[i];
  return reinterpret_cast<F>(const_cast<void*>(function))(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}
bool Caller::measures() { return false; }
#else
bool Caller::measures() { return true; }
#endif

namespace {
void note(ContractBreach& breach, const std::string& what, const CallEffects& effects) {
  if (breach.count++ == 0) {
    breach.firstCall = what;
    breach.firstEffects = effects;
  }
}
}  // namespace

uint32_t Caller::call(const std::string& what, const void* function, std::initializer_list<uint32_t> words) {
  const std::vector<uint32_t> args(words);
  CallEffects effects;
  ++calls_;
  const size_t entry = transcript_.add({false, what, args, 0, ""});
  const uint32_t result = guardedCall(function, args.data(), static_cast<int>(args.size()), effects);
  if (!effects.stackBalanced()) note(stack_, what, effects);
  if (!effects.sseControlIntact()) note(sse_, what, effects);
  if (!effects.x87ControlIntact()) note(x87_, what, effects);
  transcript_.setResult(entry, result);
  return result;
}
