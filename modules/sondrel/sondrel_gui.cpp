/*
 * Sets the Value pin to the number behind a leading 'd'; a null or any other text changes nothing.
 */
#include "modules/sondrel/sondrel_gui.h"

#include "modules/sondrel/sondrel_audio.h"
#include "modules/sondrel/value_message.h"

void SondrelGui::receiveText(int32_t, int32_t, const char* text) {
  if (text == nullptr || text[0] != 'd') return;
  pin(SondrelAudio::kValuePin).setValue(static_cast<float>(readValueText(text + 1)));
}
