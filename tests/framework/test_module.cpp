/*
 * Turns the framework's calls into text lines in a journal shared by all instances, while pin
 * queries are answered from a shared list and logged per instance instead. Both shared vectors
 * outlive any instance and are never cleared here, so entries carry over from one test to the next
 * unless the test empties them.
 */
#include "tests/framework/test_module.h"

#include "framework/library_binding.h"
#include "framework/module_pin.h"

const LibraryBinding libraryBinding = bindAudioOnly<TestModule>(kTestModuleMagic);

std::vector<PinProperties> TestModule::pinList;
std::vector<std::string> TestModule::journal;

PinProperties listedPin(PinDatatype datatype, void* variable, uint32_t flags, PinDirection direction,
                        const char* name) {
  // Zeroes the members not set below.
  PinProperties p{};
  p.variable = variable;
  p.direction = direction;
  p.datatype = datatype;
  p.name = name;
  p.flags = flags;
  return p;
}

TestModule::TestModule(HostCallback callback, uint32_t hostCookie) noexcept : AudioModule(callback, hostCookie) {}
// Works because the journal is static; askedIndices and seenStatus are gone once the object is.
TestModule::~TestModule() { journal.push_back("destroyed"); }

bool TestModule::describe(ModuleProperties* properties) {
  properties->name = "Test";
  properties->identifier = "TS_Test";
  properties->about = "test module\nfor the framework's own tests";
  return true;
}

void TestModule::onPinStatusChange(ModulePin* pin) {
  journal.push_back("status " + std::to_string(pin->index) + " " + std::to_string(static_cast<int>(pin->status)));
  seenStatus.push_back(pin->status);
}
void TestModule::open() {
  journal.push_back("open");
  pinCountAtOpen = pinCount();
  firstPinAtOpen = boundPin(0);
}
void TestModule::close() { journal.push_back("close"); }

bool TestModule::getPinProperties(int32_t index, PinProperties* properties) {
  // Recorded before the range check, so refused indices show up too.
  askedIndices.push_back(index);
  // With two pins listed, 0 and 1 are answered; -1 and 2 return false and leave properties
  // untouched.
  if (index < 0 || static_cast<size_t>(index) >= pinList.size()) return false;
  *properties = pinList[index];
  return true;
}

void TestModule::onNotify() { journal.push_back("notify"); }
#if FRAMEWORK_NOTIFY_INDEX_SLOT
void TestModule::onNotifyIndex(int32_t index) { journal.push_back("notifyIndex " + std::to_string(index)); }
#endif
void TestModule::onDataEvent(int32_t timeStamp, int32_t value, int16_t value16) {
  journal.push_back("data " + std::to_string(timeStamp) + " " + std::to_string(value) + " " +
                    std::to_string(value16));
}
void TestModule::onDeliver(int32_t value, int32_t index, void* pointer) {
  // The pointer is written as a decimal number, so value 5, index 2 and a null pointer give
  // "deliver 5 2 0".
  journal.push_back("deliver " + std::to_string(value) + " " + std::to_string(index) + " " +
                    std::to_string(reinterpret_cast<intptr_t>(pointer)));
}
