#pragma once
// A module of the tests' own. Its pin list is whatever the test sets, and it
// journals every operation the framework calls, so a test can see the exact
// order of calls, including those after the part has destroyed itself.
#include <string>
#include <vector>

#include "framework/audio_module.h"
#include "framework/abi/module_properties.h"

inline constexpr uint32_t kTestModuleMagic = 0x7E570001;

class TestModule : public AudioModule {
 public:
  TestModule(HostCallback callback, uint32_t hostCookie) noexcept;
  ~TestModule() override;

  static bool describe(ModuleProperties* properties);

  void onPinStatusChange(ModulePin* pin) override;
  void open() override;
  void close() override;
  bool getPinProperties(int32_t index, PinProperties* properties) override;
  void onNotify() override;
#if FRAMEWORK_NOTIFY_INDEX_SLOT
  void onNotifyIndex(int32_t index) override;
#endif
  void onDataEvent(int32_t timeStamp, int32_t value, int16_t value16) override;
  void onDeliver(int32_t value, int32_t index, void* pointer) override;

  // The list getPinProperties reports, for every instance.
  static std::vector<PinProperties> pinList;
  // Every operation of every instance, in order.
  static std::vector<std::string> journal;
  // The indices getPinProperties was asked for.
  std::vector<int32_t> askedIndices;
  // The status each onPinStatusChange saw on its pin.
  std::vector<PinStatus> seenStatus;
  // The pin table as open found it: its size and its first pin.
  int32_t pinCountAtOpen = -1;
  ModulePin* firstPinAtOpen = nullptr;
};

// A pin of the list, as a module would report it.
PinProperties listedPin(PinDatatype datatype, void* variable, uint32_t flags = 0,
                        PinDirection direction = PinDirection::In, const char* name = "pin");
