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

  // Virtual operations in slot order. Unless overridden they do nothing and answer 0.
  virtual ~AudioModule();
  virtual void onPinStatusChange(ModulePin* pin);
  virtual void handleEvent(const ModuleEvent* event);
  virtual int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float f);
  virtual void open();
  virtual void close();
  virtual void spareHook(int32_t a, int32_t b);
  virtual void setSampleRate(float sampleRate);
  virtual void setBlockSize(int32_t blockSize);
  virtual float getSampleRate();
  virtual int32_t getBlockSize();
  virtual bool getPinProperties(int32_t index, PinProperties* properties);
  virtual bool spareQueryA(int32_t a);
  virtual bool spareQueryB(int32_t a);
  virtual void onNotify();
#if FRAMEWORK_CURRENT
  virtual void onNotifyIndex(int32_t index);
#endif
  virtual void onDataEvent(int32_t timeStamp, int32_t value, int16_t value16);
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
