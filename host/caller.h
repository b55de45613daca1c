#pragma once
// The one way the host calls into a library: exports, dispatchers, process
// routines and event entries all come through here, so every call is
// measured against the 32-bit calling contract and written to the transcript.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/call_guard.h"
#include "host/transcript.h"

struct ContractBreach {
  int count = 0;
  std::string firstCall;  // the first call that broke the rule
  CallEffects firstEffects;
};

class Caller {
 public:
  explicit Caller(Transcript& transcript) : transcript_(transcript) {}

  // Calls `function` with up to eight 32-bit words (cdecl); answers EAX.
  uint32_t call(const std::string& what, const void* function, std::initializer_list<uint32_t> words);

  int calls() const { return calls_; }
  const ContractBreach& stack() const { return stack_; }
  const ContractBreach& sseControl() const { return sse_; }
  const ContractBreach& x87Control() const { return x87_; }

 private:
  Transcript& transcript_;
  int calls_ = 0;
  ContractBreach stack_, sse_, x87_;
};
