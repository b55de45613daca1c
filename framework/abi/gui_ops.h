#pragma once
// Codes of the GUI dispatcher, host to GUI part. Compared unsigned, so a
// negative code falls with those above 12: nothing happens and the answer is
// 0. Every code arrives on the host's user-interface thread; the part keeps
// no state of its own between them. Codes the interface gives no meaning are
// named UnnamedN: the part passes them on and the host decides what they mean.
#include <cstdint>

enum class GuiOp : uint32_t {
  Open = 0,           // after makeModule; flag: index equals 1. Answers 0
  Close = 1,          // last: the part closes and destroys itself, record and all. Answers 1
  Draw = 2,           // index the device context, pointer the window record (first word: width in pixels)
  Click = 3,          // the user clicked the panel: pointer, float and the pair {index, value}
  Unnamed4 = 4,       // as Click
  Unnamed5 = 5,       // as Click
  TextFromAudio = 6,  // value, index, pointer the zero-terminated text the audio part sent
  Unnamed7 = 7,       // the library's one pin handle, set to index and this part
  WindowOpened = 8,   // a window showing the part opened; pointer its record
  WindowClosed = 9,   // such a window closed; pointer its record
  Unnamed10 = 10,     // the one code whose handler answers: 1 or 0
  Unnamed11 = 11,     // index
  Unnamed12 = 12,     // index
};

// The code's name for messages; null for a code the set does not hold.
constexpr const char* name(GuiOp op) {
  switch (op) {
    case GuiOp::Open: return "Open";
    case GuiOp::Close: return "Close";
    case GuiOp::Draw: return "Draw";
    case GuiOp::Click: return "Click";
    case GuiOp::Unnamed4: return "Unnamed4";
    case GuiOp::Unnamed5: return "Unnamed5";
    case GuiOp::TextFromAudio: return "TextFromAudio";
    case GuiOp::Unnamed7: return "Unnamed7";
    case GuiOp::WindowOpened: return "WindowOpened";
    case GuiOp::WindowClosed: return "WindowClosed";
    case GuiOp::Unnamed10: return "Unnamed10";
    case GuiOp::Unnamed11: return "Unnamed11";
    case GuiOp::Unnamed12: return "Unnamed12";
  }
  return nullptr;
}
