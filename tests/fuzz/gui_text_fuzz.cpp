// Sondrel's GUI part on any text from the host, with any byte count, among
// its other codes: it reads no further than the terminator and publishes at
// most one value per text, on its Value pin.
#include <cstdlib>
#include <vector>

#include "framework/abi/audio_plug_record.h"
#include "framework/abi/gui_ops.h"
#include "framework/abi/gui_plug_record.h"
#include "framework/abi/pin_properties.h"
#include "framework/exports.h"
#include "tests/fuzz/fuzz_bytes.h"

namespace {
int published;
int32_t PLUGCALL serve(void*, int32_t op, int32_t index, int32_t, void*, float) {
  if (op == 15) {
    if (index != 1) std::abort();  // Value is list pin 1
    ++published;
  }
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  auto* gui = static_cast<GuiPlugRecord*>(makeModule(0, 2, &serve, 0));
  if (gui == nullptr) std::abort();
  gui->dispatcher(gui, static_cast<int32_t>(GuiOp::Open), in.byte() & 1, 0, nullptr, 0.0f);
  while (in.more()) {
    const uint8_t move = in.byte();
    if (move < 200) {
      // A text of the given length, terminated, in a buffer of exactly that size.
      const size_t length = in.below(64);
      std::vector<char> text(length + 1);
      for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(in.byte());
      published = 0;
      gui->dispatcher(gui, static_cast<int32_t>(GuiOp::TextFromAudio), static_cast<int32_t>(text.size()), in.integer(),
                      text.data(), 0.0f);
      if (published > 1) std::abort();
    } else if (move < 220) {
      gui->dispatcher(gui, static_cast<int32_t>(GuiOp::TextFromAudio), in.integer(), in.integer(), nullptr, 0.0f);
    } else {
      // Another code; pointers are the host's records, here a zeroed block.
      unsigned char area[64] = {};
      const uint32_t op = in.byte() % 13;
      if (op == static_cast<uint32_t>(GuiOp::Close) || op == static_cast<uint32_t>(GuiOp::TextFromAudio)) continue;
      gui->dispatcher(gui, static_cast<int32_t>(op), in.integer(), in.integer(), (in.byte() & 1) ? area : nullptr,
                      in.real());
    }
  }
  gui->dispatcher(gui, static_cast<int32_t>(GuiOp::Close), 0, 0, nullptr, 0.0f);
  return 0;
}
