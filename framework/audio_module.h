#pragma once
// The base of every audio part: the embedded plug record, the dispatcher and
// event entries, the current process routine and the pin table.
#include <cstdint>

#include "framework/abi/audio_ops.h"
#include "framework/abi/audio_plug_record.h"
#include "framework/abi/host_ops.h"
#include "framework/abi/pin_properties.h"
#include "framework/revision.h"

class ModulePin;

class AudioModule {
 public:
  AudioModule(HostCallback callback, uint32_t hostCookie) noexcept;
  AudioModule(const AudioModule&) = delete;
  AudioModule& operator=(const AudioModule&) = delete;

  // Virtual operations in slot order: the host's table layout, so none is
  // added, removed or moved. Unless overridden they do nothing and answer 0.
  //
  // Every one runs on the thread the host calls the part's entries from, its
  // audio thread; no lock is taken, so calls into one part must not overlap.
  // "Any time" below means from makeModule until AudioOp::Close, before open
  // as well as after; nothing runs after close but the destructor.

  // Runs once, inside AudioOp::Close, right after close(); the host is not called.
  virtual ~AudioModule();
  // After open only: inside a pin-status event, with the pin's new status
  // already stored (a OneOff status reads OneOff for this call only).
  virtual void onPinStatusChange(ModulePin* pin);
  // Any time, from the event entry; the event is the host's and lives only
  // for the call. Status events before open find no pin and change nothing.
  virtual void handleEvent(const ModuleEvent* event);
  // Any time, from the dispatcher entry; the base turns each AudioOp into
  // one of the operations here and answers 0 for codes it does not know.
  virtual int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float f);
  // Once, for AudioOp::Open, after the framework has built the pin table:
  // an override installs the part's first routine. The base does nothing,
  // so an override need not call it and a call changes nothing.
  virtual void open();
  // Once, for AudioOp::Close, open or not; the destructor follows at once.
  virtual void close();
  // Never called: a slot kept for the table's layout.
  virtual void spareHook(int32_t a, int32_t b);
  // Any time, for AudioOp::SetSampleRate and SetBlockSize; the base stores
  // the value in the record, where the host may also read it.
  virtual void setSampleRate(float sampleRate);
  virtual void setBlockSize(int32_t blockSize);
  // Called by modules only, never by the host: the record's values.
  virtual float getSampleRate();
  virtual int32_t getBlockSize();
  // Any time, for AudioOp::GetPinProperties, and during the base open as it
  // builds the pin table. The index is the host's, any value: answer false
  // outside the list and write only the fields the pin has.
  virtual bool getPinProperties(int32_t index, PinProperties* properties);
  // Never called: slots kept for the table's layout.
  virtual bool spareQueryA(int32_t a);
  virtual bool spareQueryB(int32_t a);
  // Any time, for AudioOp::Notify; onNotifyIndex follows when the index is above 0.
  virtual void onNotify();
#if FRAMEWORK_NOTIFY_INDEX_SLOT
  virtual void onNotifyIndex(int32_t index);
#endif
  // Any time, for a data event: its time stamp, first value and the low 16 bits of its second.
  virtual void onDataEvent(int32_t timeStamp, int32_t value, int16_t value16);
  // Any time, for AudioOp::Deliver; the pointer is the host's, for the call only.
  virtual void onDeliver(int32_t value, int32_t index, void* pointer);

  // Every host call goes through here; without a callback it answers 0.
  int32_t callHost(HostOp opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                   float f = 0.0f) noexcept;
  int32_t getSampleClock() noexcept;
  // Installs a routine, telling the host only when it really changed.
  void setProcessFunction(ProcessFunction function) noexcept;

  // The pin at a host index; the caller keeps the index below pinCount().
  ModulePin* pin(int32_t index) noexcept;
  // The pin at a host index, or null when the index is outside the table or
  // the pin was never bound.
  ModulePin* boundPin(int32_t index) noexcept;
  int32_t pinCount() const noexcept { return pinCount_; }

  AudioPlugRecord* record() noexcept { return &plugRecord; }
  // The part a record belongs to, and the part behind the object word the
  // process and event entries receive: the one place either cast is made.
  static AudioModule* from(AudioPlugRecord* record) noexcept { return fromObject(record->object); }
  static AudioModule* fromObject(void* object) noexcept { return static_cast<AudioModule*>(object); }
  const ProcessFunction& currentProcessFunction() const noexcept { return processFunction; }

  // The entries the record holds. Each recovers the object and makes one call.
  static int32_t PLUGCALL dispatchEntry(AudioPlugRecord* record, int32_t opcode, int32_t index,
                                        int32_t value, void* pointer, float f) noexcept;
  static void PLUGCALL eventEntry(void* object, const ModuleEvent* event) noexcept;
  static void PLUGCALL processNothing(void* object, int32_t bufferOffset, int32_t sampleCount) noexcept;

 private:
  void buildPinTable() noexcept;

  HostCallback hostCallback;
  AudioPlugRecord plugRecord;
  ModulePin* pins;
  ProcessFunction processFunction;
  int32_t pinCount_;
};

// A routine run as a member operation of an audio part (ModuleEventType::Call).
using MemberRoutine = void(PLUG_MEMBERCALL*)(AudioModule* part);

// The process routine for a member function of a module: the host calls the
// routine directly, it recovers the part and runs the member.
template <class Module, void (Module::*Member)(int32_t, int32_t)>
void PLUGCALL processEntry(void* object, int32_t bufferOffset, int32_t sampleCount) noexcept {
  (static_cast<Module*>(AudioModule::fromObject(object))->*Member)(bufferOffset, sampleCount);
}

template <class Module, void (Module::*Member)(int32_t, int32_t)>
constexpr ProcessFunction processFunctionOf() noexcept {
  return ProcessFunction{&processEntry<Module, Member>, 0, 0, 0};
}
