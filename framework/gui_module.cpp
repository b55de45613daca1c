/*
 * Turns the host's dispatcher calls into virtual operations of a GUI part and carries the part's
 * own requests back to the host. A call enters at dispatchEntry, which recovers the part from the
 * record's object word, and dispatch then picks the operation by code; callHost goes the other way
 * with the same record. Pin handles all come from one library-wide GuiPinRef, so a handle holds
 * its pin only until the next call of pin, from whichever part.
 */
#include "framework/gui_module.h"

#include <cstring>

namespace {
// One for the whole library, shared by all its GUI parts.
GuiPinRef guiPinRef{0, nullptr};
}  // namespace

// Goes to the host through the part that last called pin; until some part has, the owner is null
// and nothing is sent.
void GuiPinRef::setValue(float v) noexcept {
  if (owner != nullptr) owner->callHost(GuiHostOp::SetPinValue, index, 0, nullptr, v);
}

GuiModule::GuiModule(HostCallback callback, uint32_t hostCookie) noexcept : hostCallback(callback) {
  std::memset(&plugRecord, 0, sizeof plugRecord);
  plugRecord.magic = kGuiPlugMagic;
  plugRecord.version = 1;
  plugRecord.dispatcher = &GuiModule::dispatchEntry;
  plugRecord.hostCookie = hostCookie;
  plugRecord.object = this;
}

GuiModule::~GuiModule() = default;

int32_t GuiModule::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float f) {
  switch (static_cast<GuiOp>(static_cast<uint32_t>(opcode))) {
    case GuiOp::Open:
      open(index == 1);
      return 0;
    case GuiOp::Close:
      close();
      // The part must have come from new, and no member may be touched after this, so the answer
      // is a constant.
      delete this;
      return 1;
    case GuiOp::Draw:
      draw(index, pointer);
      return 0;
    case GuiOp::Click:
      clicked(pointer, f, GuiPair{index, value});
      return 0;
    case GuiOp::Unnamed4:
      guiOp4(pointer, f, GuiPair{index, value});
      return 0;
    case GuiOp::Unnamed5:
      guiOp5(pointer, f, GuiPair{index, value});
      return 0;
    case GuiOp::TextFromAudio:
      // Value goes before index here, the reverse of the dispatcher's order: index 3 and value 7
      // arrive as receiveText(7, 3, text).
      receiveText(value, index, static_cast<const char*>(pointer));
      return 0;
    case GuiOp::Unnamed7:
      guiOp7(&pin(index));
      return 0;
    case GuiOp::WindowOpened:
      windowOpened(pointer);
      return 0;
    case GuiOp::WindowClosed:
      windowClosed(pointer);
      return 0;
    case GuiOp::Unnamed10:
      return guiOp10() ? 1 : 0;
    case GuiOp::Unnamed11:
      guiOp11(index);
      return 0;
    case GuiOp::Unnamed12:
      guiOp12(index);
      return 0;
    default:
      return 0;
  }
}

void GuiModule::open(bool) {}
void GuiModule::close() {}
void GuiModule::draw(int32_t, void*) {}
void GuiModule::clicked(void*, float, GuiPair) {}
void GuiModule::guiOp4(void*, float, GuiPair) {}
void GuiModule::guiOp5(void*, float, GuiPair) {}
void GuiModule::windowOpened(void*) {}
void GuiModule::windowClosed(void*) {}
bool GuiModule::guiOp10() { return false; }
void GuiModule::guiOp11(int32_t) {}
void GuiModule::guiOp12(int32_t) {}
void GuiModule::receiveText(int32_t, int32_t, const char*) {}
void GuiModule::guiOp7(GuiPinRef*) {}

int32_t GuiModule::callHost(GuiHostOp opcode, int32_t index, int32_t value, void* pointer, float f) noexcept {
  if (hostCallback == nullptr) return 0;
  return hostCallback(&plugRecord, static_cast<int32_t>(opcode), index, value, pointer, f);
}

GuiPinRef& GuiModule::pin(int32_t index) noexcept {
  guiPinRef.index = index;
  guiPinRef.owner = this;
  return guiPinRef;
}

int32_t PLUGCALL GuiModule::dispatchEntry(GuiPlugRecord* record, int32_t opcode, int32_t index, int32_t value,
                                          void* pointer, float f) noexcept {
  return from(record)->dispatch(opcode, index, value, pointer, f);
}
