#pragma once
// Creates test-module parts through makeModule, drives them through their
// record as a host would, and closes whatever a test left open.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "framework/audio_module.h"
#include "framework/exports.h"
#include "tests/framework/test_module.h"
#include "tests/support/recording_host.h"

class PartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestModule::pinList.clear();
    TestModule::journal.clear();
  }
  void TearDown() override {
    for (AudioPlugRecord* r : open_) r->dispatcher(r, static_cast<int32_t>(AudioOp::Close), 0, 0, nullptr, 0.0f);
  }

  AudioPlugRecord* make(HostCallback callback, uint32_t cookie = 0x600D) {
    auto* r = static_cast<AudioPlugRecord*>(makeModule(0, 1, callback, cookie));
    if (r != nullptr) open_.push_back(r);
    return r;
  }
  AudioPlugRecord* make() { return make(host.hostCallback()); }

  static int32_t dispatch(AudioPlugRecord* r, uint32_t opcode, int32_t index = 0, int32_t value = 0,
                          void* pointer = nullptr, float f = 0.0f) {
    return r->dispatcher(r, static_cast<int32_t>(opcode), index, value, pointer, f);
  }
  static int32_t dispatch(AudioPlugRecord* r, AudioOp opcode, int32_t index = 0, int32_t value = 0,
                          void* pointer = nullptr, float f = 0.0f) {
    return dispatch(r, static_cast<uint32_t>(opcode), index, value, pointer, f);
  }
  // Closes a part the test created; it must not be used afterwards.
  int32_t close(AudioPlugRecord* r) {
    std::erase(open_, r);
    return dispatch(r, AudioOp::Close);
  }
  static void sendEvent(AudioPlugRecord* r, ModuleEventType type, int32_t v1, int32_t v2, void* ptr,
                        int32_t time = 0) {
    const ModuleEvent event{time, type, v1, v2, ptr};
    r->event(r->object, &event);
  }
  static void sendStatus(AudioPlugRecord* r, int32_t pinIndex, PinStatus status) {
    sendEvent(r, ModuleEventType::PinStatus, static_cast<int32_t>(status), 0,
              reinterpret_cast<void*>(static_cast<intptr_t>(pinIndex)));
  }
  static TestModule& module(AudioPlugRecord* r) {
    return *static_cast<TestModule*>(static_cast<AudioModule*>(r->object));
  }
  static std::vector<uint8_t> bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
  }

  RecordingHost host;

 private:
  std::vector<AudioPlugRecord*> open_;
};

// Little-endian words, for whole byte images.
inline void appendWord(std::vector<uint8_t>& image, uint32_t word) {
  for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(word >> (8 * i)));
}
// The address of an object or a function as the record stores it.
template <class Pointer>
uint32_t wordOf(Pointer pointer) {
  static_assert(sizeof(Pointer) == 4);
  return std::bit_cast<uint32_t>(pointer);
}
