/*
 * Enters each call in the transcript before guardedCall runs it, so a call that never returns
 * still has its entry, then files each broken rule under its own breach.
 */
#include "host/caller.h"

#include <vector>

namespace {
void note(ContractBreach& breach, const std::string& what, const CallEffects& effects) {
  // Later breaches only raise the count; the first call's name and effects stay.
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
