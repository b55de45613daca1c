#include "framework/audio_module.h"

#include <cstring>

#include "framework/library_binding.h"
#include "framework/module_pin.h"

AudioModule::AudioModule(HostCallback callback, uint32_t hostCookie) noexcept
    : hostCallback(nullptr), pins(nullptr), processFunction{&AudioModule::processNothing, 0, 0, 0}, pinCount_(0) {
  // Clears the reserved words, which the record declares as zero; it must come before the fields
  // below are filled.
  std::memset(&plugRecord, 0, sizeof plugRecord);
  plugRecord.magic = libraryBinding.audioMagic;
  plugRecord.version = 1;
  plugRecord.hostCookie = hostCookie;
  plugRecord.object = this;
  plugRecord.dispatcher = &AudioModule::dispatchEntry;
  // The same routine as in processFunction: setProcessFunction compares against that copy alone
  // and leaves the record as it is when nothing changed, so the two must start out equal.
  plugRecord.process = &AudioModule::processNothing;
  plugRecord.event = &AudioModule::eventEntry;
  plugRecord.sampleRate = 44100.0f;
  plugRecord.blockSize = 1024;
  hostCallback = callback;
}

AudioModule::~AudioModule() { delete[] pins; }

void AudioModule::onPinStatusChange(ModulePin*) {}

void AudioModule::handleEvent(const ModuleEvent* event) {
  if (event == nullptr) return;
  switch (event->type) {
    case ModuleEventType::PinStatus: {
      // Pin indices come from the host: one outside the table, or naming a
      // pin that was never bound, is ignored.
      const auto index = static_cast<int32_t>(reinterpret_cast<intptr_t>(event->ptrValue));
      if (ModulePin* target = boundPin(index)) target->setStatus(static_cast<PinStatus>(event->intValue1));
      return;
    }
    case ModuleEventType::Data:
      // Only the low 16 bits count, and they are taken as signed: an intValue2 of 0x1FFFF arrives
      // as -1.
      onDataEvent(event->timeStamp, event->intValue1, static_cast<int16_t>(event->intValue2 & 0xFFFF));
      return;
    case ModuleEventType::Call:
      if (event->ptrValue != nullptr) reinterpret_cast<MemberRoutine>(event->ptrValue)(this);
      return;
    default:
      return;
  }
}

int32_t AudioModule::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float f) {
  switch (static_cast<AudioOp>(static_cast<uint32_t>(opcode))) {
    case AudioOp::Open:
      // The table before the module's open, which may read its pins.
      buildPinTable();
      open();
      return 0;
    case AudioOp::Close:
      close();
      delete this;
      return 1;
    case AudioOp::SetSampleRate:
      setSampleRate(f);
      return 0;
    case AudioOp::SetBlockSize:
      setBlockSize(value);
      return 0;
    case AudioOp::GetPinProperties:
      // A module fills the record it is given; without one there is nothing to answer.
      if (pointer == nullptr) return 0;
      return getPinProperties(index, static_cast<PinProperties*>(pointer)) ? 1 : 0;
    case AudioOp::Notify:
      onNotify();
#if FRAMEWORK_NOTIFY_INDEX_SLOT
      if (index > 0) onNotifyIndex(index);
#endif
      return 0;
    case AudioOp::Deliver:
      onDeliver(value, index, pointer);
      return 0;
    case AudioOp::GetProcessFunctionInfo:
      if constexpr (answersProcessFunctionInfo(kFrameworkRevision)) {
        // One for the whole library: each AudioOp 13 overwrites it.
        static ProcessFunctionInfo processFunctionInfo;
        processFunctionInfo = ProcessFunctionInfo{1, sizeof(ProcessFunction), &processFunction, 0};
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(&processFunctionInfo));
      }
      return 0;
    default:
      return 0;
  }
}

void AudioModule::open() {}
void AudioModule::close() {}
void AudioModule::spareHook(int32_t, int32_t) {}
void AudioModule::setSampleRate(float sampleRate) { plugRecord.sampleRate = sampleRate; }
void AudioModule::setBlockSize(int32_t blockSize) { plugRecord.blockSize = blockSize; }
float AudioModule::getSampleRate() { return plugRecord.sampleRate; }
int32_t AudioModule::getBlockSize() { return plugRecord.blockSize; }
bool AudioModule::getPinProperties(int32_t, PinProperties*) { return false; }
bool AudioModule::spareQueryA(int32_t) { return false; }
bool AudioModule::spareQueryB(int32_t) { return false; }
void AudioModule::onNotify() {}
#if FRAMEWORK_NOTIFY_INDEX_SLOT
void AudioModule::onNotifyIndex(int32_t) {}
#endif
void AudioModule::onDataEvent(int32_t, int32_t, int16_t) {}
void AudioModule::onDeliver(int32_t, int32_t, void*) {}

int32_t AudioModule::callHost(HostOp opcode, int32_t index, int32_t value, void* pointer, float f) noexcept {
  if (hostCallback == nullptr) return 0;
  return hostCallback(&plugRecord, static_cast<int32_t>(opcode), index, value, pointer, f);
}

int32_t AudioModule::getSampleClock() noexcept { return callHost(HostOp::GetSampleClock); }

void AudioModule::setProcessFunction(ProcessFunction function) noexcept {
  const ProcessFunction& current = processFunction;
  // The extras matter only with a real routine: two null routines count as equal whatever their
  // extras hold.
  if (function.routine == current.routine &&
      (function.routine == nullptr || (function.extra1 == current.extra1 && function.extra2 == current.extra2 &&
                                       function.extra3 == current.extra3))) {
    return;
  }
  processFunction = function;
  // Stored before the call below, because the host re-reads this entry when told of the change.
  plugRecord.process = function.routine;
  callHost(HostOp::ProcessFunctionChanged);
}

// Does no range check, so the index must already be known to lie in the table; boundPin is the one
// for indices from the host.
ModulePin* AudioModule::pin(int32_t index) noexcept { return &pins[index]; }

ModulePin* AudioModule::boundPin(int32_t index) noexcept {
  if (index < 0 || index >= pinCount_) return nullptr;
  ModulePin* p = &pins[index];
  return p->isBound() ? p : nullptr;
}

// Because of noexcept, an exception escaping a handler ends the process instead of unwinding into
// the host.
int32_t PLUGCALL AudioModule::dispatchEntry(AudioPlugRecord* record, int32_t opcode, int32_t index, int32_t value,
                                            void* pointer, float f) noexcept {
  return from(record)->dispatch(opcode, index, value, pointer, f);
}

void PLUGCALL AudioModule::eventEntry(void* object, const ModuleEvent* event) noexcept {
  fromObject(object)->handleEvent(event);
}

// Serves until a module installs its own routine, so the record's process entry can be called from
// construction on.
void PLUGCALL AudioModule::processNothing(void*, int32_t, int32_t) noexcept {}
