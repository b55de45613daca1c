#pragma once
// An audio part that streams while its inputs stream, then counts off one
// block and sleeps. The module states its StreamRule (kStreamRule) and
// writes one process member; the framework makes the two routines from it
// (the member alone while streaming, the member and the countdown while
// static), switches between them on every stream-status change, restarts
// the countdown at the block size, asks the host for sleep and tells the
// outputs. Every module copied this logic before, and a copy that followed
// the wrong input slept at the wrong time.
#include <cstdint>

#include "framework/abi/host_ops.h"
#include "framework/audio_module.h"
#include "framework/pin_rows.h"
#include "framework/sleep_countdown.h"
#include "framework/stream_rule.h"

class ModulePin;

// The two routines of one process member.
struct StreamRoutines {
  ProcessFunction streaming;
  ProcessFunction stationary;  // the member, then the count towards sleep
};

// What the framework keeps for a streaming part. The module declares it as
// a member named `stream`, in the place it likes: a base-class member would
// move every member of the module, and hosts see the pin variables' places.
struct StreamState {
  // Until open chooses, both are the framework's empty routine.
  StreamRoutines routines{ProcessFunction{&AudioModule::processNothing, 0, 0, 0},
                          ProcessFunction{&AudioModule::processNothing, 0, 0, 0}};
  SleepCountdown countdown;
};

template <class Module, void (Module::*Member)(int32_t, int32_t)>
void PLUGCALL processCountingOff(void* object, int32_t bufferOffset, int32_t sampleCount) noexcept {
  Module* part = static_cast<Module*>(AudioModule::fromObject(object));
  (part->*Member)(bufferOffset, sampleCount);
  part->countOff(sampleCount);
}

template <class Module, void (Module::*Member)(int32_t, int32_t)>
constexpr StreamRoutines streamRoutinesOf() noexcept {
  return {processFunctionOf<Module, Member>(), ProcessFunction{&processCountingOff<Module, Member>, 0, 0, 0}};
}

// Module defines, besides its pin rows:
//   static constexpr StreamRule kStreamRule{...};
//   StreamState stream;
//   void open() override;  // calls startStreaming(streamRoutinesOf<Module, &Module::process>())
// and may define, to act on a change before the choice (the rule's inputs
// are read after it):
//   void beforeStreamChoice(ModulePin* changed) noexcept;
template <class Module>
class StreamingModule : public PinListModule<Module> {
 public:
  using PinListModule<Module>::PinListModule;

  // The choice is the framework's: a module acts first in beforeStreamChoice.
  void onPinStatusChange(ModulePin* pin) final {
    Module& part = static_cast<Module&>(*this);
    part.beforeStreamChoice(pin);
    const StreamRule& rule = Module::kStreamRule;
    const PinStatus status = inputsStream(part, rule) ? PinStatus::Streaming : PinStatus::OneOff;
    reportOutputStatus(part, rule, status);
    if (status == PinStatus::Streaming) {
      this->setProcessFunction(part.stream.routines.streaming);
    } else {
      // Before the host hears of the routine: it may run it at once.
      part.stream.countdown.restart(this->getBlockSize());
      this->setProcessFunction(part.stream.routines.stationary);
    }
  }

  void beforeStreamChoice(ModulePin*) noexcept {}

  // The static routine's count: one Sleep request on every call from the
  // one that ends the block, until a change restarts it.
  void countOff(int32_t sampleCount) noexcept {
    if (static_cast<Module&>(*this).stream.countdown.countOff(sampleCount)) this->callHost(HostOp::Sleep);
  }

 protected:
  // From open: the routines the part switches between, the streaming one
  // installed now.
  void startStreaming(const StreamRoutines& routines) noexcept {
    static_cast<Module&>(*this).stream.routines = routines;
    this->setProcessFunction(routines.streaming);
  }
};
