#pragma once
// The base of every GUI part: the embedded plug record, the dispatcher entry
// that turns each GuiOp into one virtual operation, and the library's handle
// on a pin of the instance.
#include <cstdint>

#include "framework/abi/gui_ops.h"
#include "framework/abi/gui_plug_record.h"
#include "framework/abi/host_ops.h"

class GuiModule;

// The dispatcher's index and value, passed together by value, index first.
struct GuiPair {
  int32_t index;
  int32_t value;
};

// A GUI part's handle on one pin of its instance. The library holds one, and
// every GuiModule::pin overwrites it; user-interface thread only.
struct GuiPinRef {
  int32_t index;
  GuiModule* owner;

  // Asks the host to give the pin this value; the answer is not used.
  void setValue(float v) noexcept;
};

class GuiModule {
 public:
  GuiModule(HostCallback callback, uint32_t hostCookie) noexcept;
  GuiModule(const GuiModule&) = delete;
  GuiModule& operator=(const GuiModule&) = delete;

  // Virtual operations in slot order. Unless overridden they do nothing and answer 0.
  virtual ~GuiModule();
  virtual int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float f);
  virtual void open(bool flag);
  virtual void close();
  virtual void draw(int32_t deviceContext, void* windowRecord);
  virtual void clicked(void* windowRecord, float f, GuiPair pair);
  virtual void guiOp4(void* windowRecord, float f, GuiPair pair);
  virtual void guiOp5(void* windowRecord, float f, GuiPair pair);
  virtual void windowOpened(void* windowRecord);
  virtual void windowClosed(void* windowRecord);
  virtual bool guiOp10();
  virtual void guiOp11(int32_t index);
  virtual void guiOp12(int32_t index);
  virtual void receiveText(int32_t value, int32_t index, const char* text);
  virtual void guiOp7(GuiPinRef* pin);

  // Every host call goes through here; without a callback it answers 0.
  int32_t callHost(GuiHostOp opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                   float f = 0.0f) noexcept;
  // Points the library's pin handle at this part's pin and answers it.
  GuiPinRef& pin(int32_t index) noexcept;

  GuiPlugRecord* record() noexcept { return &plugRecord; }
  // The part a record belongs to: the one place the cast is made.
  static GuiModule* from(GuiPlugRecord* record) noexcept { return static_cast<GuiModule*>(record->object); }

  // The entry the record holds: recovers the object and makes one call.
  static int32_t PLUGCALL dispatchEntry(GuiPlugRecord* record, int32_t opcode, int32_t index, int32_t value,
                                        void* pointer, float f) noexcept;

 private:
  HostCallback hostCallback;
  GuiPlugRecord plugRecord;
};
