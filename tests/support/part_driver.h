#pragma once
// Drives the parts of the library under test as a host does: creates them
// through makeModule against the recording host, calls the entries of their
// records, and at teardown closes every part a test left open.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/audio_module.h"
#include "framework/exports.h"
#include "framework/gui_module.h"
#include "tests/support/recording_host.h"

// Module: the library's audio part class, the type part() answers.
template <class Module>
class PartDriver : public ::testing::Test {
 protected:
  // The host cookies makeModule passes when a test names none.
  explicit PartDriver(uint32_t audioCookie = 0, uint32_t guiCookie = 0)
      : audioCookie_(audioCookie), guiCookie_(guiCookie) {}

  void TearDown() override {
    for (AudioPlugRecord* r : audio_) dispatch(r, AudioOp::Close);
    for (GuiPlugRecord* g : gui_) guiDispatch(g, GuiOp::Close);
  }

  AudioPlugRecord* make(HostCallback callback, uint32_t cookie) {
    auto* r = static_cast<AudioPlugRecord*>(makeModule(0, static_cast<int32_t>(PartKind::Audio), callback, cookie));
    if (r != nullptr) audio_.push_back(r);
    return r;
  }
  AudioPlugRecord* make(HostCallback callback) { return make(callback, audioCookie_); }
  AudioPlugRecord* make() { return make(host.hostCallback()); }

  GuiPlugRecord* makeGui(HostCallback callback) {
    auto* g = static_cast<GuiPlugRecord*>(makeModule(0, static_cast<int32_t>(PartKind::Gui), callback, guiCookie_));
    if (g != nullptr) gui_.push_back(g);
    return g;
  }
  GuiPlugRecord* makeGui() { return makeGui(host.hostCallback()); }

  // Closes a part the test made; it must not be used afterwards.
  int32_t close(AudioPlugRecord* r) {
    std::erase(audio_, r);
    return dispatch(r, AudioOp::Close);
  }

  static int32_t dispatch(AudioPlugRecord* r, uint32_t opcode, int32_t index = 0, int32_t value = 0,
                          void* pointer = nullptr, float f = 0.0f) {
    return r->dispatcher(r, static_cast<int32_t>(opcode), index, value, pointer, f);
  }
  static int32_t dispatch(AudioPlugRecord* r, AudioOp opcode, int32_t index = 0, int32_t value = 0,
                          void* pointer = nullptr, float f = 0.0f) {
    return dispatch(r, static_cast<uint32_t>(opcode), index, value, pointer, f);
  }
  static int32_t guiDispatch(GuiPlugRecord* g, uint32_t opcode, int32_t index = 0, int32_t value = 0,
                             const void* pointer = nullptr, float f = 0.0f) {
    return g->dispatcher(g, static_cast<int32_t>(opcode), index, value, const_cast<void*>(pointer), f);
  }
  static int32_t guiDispatch(GuiPlugRecord* g, GuiOp opcode, int32_t index = 0, int32_t value = 0,
                             const void* pointer = nullptr, float f = 0.0f) {
    return guiDispatch(g, static_cast<uint32_t>(opcode), index, value, pointer, f);
  }

  // The host's call of the current process routine.
  static void process(AudioPlugRecord* r, int32_t bufferOffset, int32_t sampleCount) {
    r->process(r->object, bufferOffset, sampleCount);
  }
  static void sendEvent(AudioPlugRecord* r, ModuleEventType type, int32_t v1, int32_t v2, void* ptr,
                        int32_t time = 0) {
    const ModuleEvent event{time, type, v1, v2, ptr};
    r->event(r->object, &event);
  }
  // A stream-status event; the status as a number reaches values PinStatus does not name.
  static void sendStatus(AudioPlugRecord* r, int32_t pinIndex, int32_t status) {
    sendEvent(r, ModuleEventType::PinStatus, status, 0, reinterpret_cast<void*>(static_cast<intptr_t>(pinIndex)));
  }
  static void sendStatus(AudioPlugRecord* r, int32_t pinIndex, PinStatus status) {
    sendStatus(r, pinIndex, static_cast<int32_t>(status));
  }

  static Module& part(AudioPlugRecord* r) { return static_cast<Module&>(*AudioModule::from(r)); }
  static GuiModule& gui(GuiPlugRecord* g) { return *GuiModule::from(g); }

  RecordingHost host;

 private:
  uint32_t audioCookie_;
  uint32_t guiCookie_;
  std::vector<AudioPlugRecord*> audio_;
  std::vector<GuiPlugRecord*> gui_;
};
