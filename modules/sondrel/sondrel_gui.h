#pragma once
// KV_Sondrel's GUI part: publishes the number of each value message on the
// float pin "Value".
#include <cstdint>

#include "framework/gui_module.h"

class SondrelGui : public GuiModule {
 public:
  using GuiModule::GuiModule;

  void receiveText(int32_t value, int32_t index, const char* text) override;
};
