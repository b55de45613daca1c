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

  // Virtual operations in slot order: the host's table layout, so none is
  // added, removed or moved. Unless overridden they do nothing and answer 0.
  //
  // Every one runs on the host's user-interface thread; calls into the GUI
  // parts of one library must not overlap (they share the pin handle). The
  // base keeps no state: each may come at any time from makeModule until
  // GuiOp::Close, before open as well as after; nothing runs after close but
  // the destructor. What the host points to lives for the call only.

  // Runs once, inside GuiOp::Close, right after close(); the host is not called.
  virtual ~GuiModule();
  // Every dispatcher call; the base turns each GuiOp into one of the
  // operations here and answers 0 for codes it does not know.
  virtual int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float f);
  // GuiOp::Open; the flag (the index was 1) is the host's to mean.
  virtual void open(bool flag);
  // Once, for GuiOp::Close; the destructor follows at once.
  virtual void close();
  // GuiOp::Draw: a device-context handle, and the host's window record, whose
  // first 32-bit word is the width of the area to draw in pixels.
  virtual void draw(int32_t deviceContext, void* windowRecord);
  // GuiOp::Click: the user clicked the part's panel.
  virtual void clicked(void* windowRecord, float f, GuiPair pair);
  // GuiOp 4 and 5, which the interface leaves unnamed: arguments passed on as received.
  virtual void guiOp4(void* windowRecord, float f, GuiPair pair);
  virtual void guiOp5(void* windowRecord, float f, GuiPair pair);
  // GuiOp::WindowOpened and WindowClosed: a host window that shows the part.
  virtual void windowOpened(void* windowRecord);
  virtual void windowClosed(void* windowRecord);
  // GuiOp 10, unnamed; the answer reaches the host as 1 or 0.
  virtual bool guiOp10();
  // GuiOp 11 and 12, unnamed.
  virtual void guiOp11(int32_t index);
  virtual void guiOp12(int32_t index);
  // GuiOp::TextFromAudio: the zero-terminated text the instance's audio
  // part sent, as the host passes it on; may be null.
  virtual void receiveText(int32_t value, int32_t index, const char* text);
  // GuiOp 7, unnamed: the library's one pin handle, just pointed at this
  // part's pin of the call's index.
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
