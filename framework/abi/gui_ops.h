#pragma once
// Codes of the GUI dispatcher, host to GUI part. Compared unsigned, so a
// negative code falls with those above 12.
#include <cstdint>

enum class GuiOp : uint32_t {
  Open = 0,           // flag: index equals 1
  Close = 1,          // the part closes and destroys itself; answers 1
  Draw = 2,           // index the device context, pointer the window record
  Click = 3,          // pointer, float and the pair {index, value}
  Op4 = 4,            // as Click
  Op5 = 5,            // as Click
  TextFromAudio = 6,  // value, index, pointer the text the audio part sent
  Op7 = 7,            // the library's pin handle for index
  WindowOpened = 8,   // pointer the window record
  WindowClosed = 9,   // pointer the window record
  Op10 = 10,          // answers 1 or 0
  Op11 = 11,          // index
  Op12 = 12,          // index
};
