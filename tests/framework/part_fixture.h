#pragma once
// The test module's parts, driven through their records as a host would,
// with the module's journal and pin list fresh for every test.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "tests/framework/test_module.h"
#include "tests/support/part_driver.h"

class PartTest : public PartDriver<TestModule> {
 protected:
  PartTest() : PartDriver(0x600D) {}

  void SetUp() override {
    TestModule::pinList.clear();
    TestModule::journal.clear();
  }
  void TearDown() override {
    for (AudioPlugRecord* r : own_) dispatch(r, AudioOp::Close);
    PartDriver::TearDown();
  }

  // A part of another module class than the library's, made as makeModule
  // makes one and closed at teardown.
  template <class Module>
  AudioPlugRecord* makeOwn() {
    own_.push_back((new Module(host.hostCallback(), 0))->record());
    return own_.back();
  }
  template <class Module>
  static Module& partOf(AudioPlugRecord* r) {
    return static_cast<Module&>(*AudioModule::from(r));
  }

  static std::vector<uint8_t> bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
  }

 private:
  std::vector<AudioPlugRecord*> own_;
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
