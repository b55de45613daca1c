// The value from a Sondrel instance's input sample to its published float,
// through the real entries of both parts and the host's text channel,
// against the C library's own "%f" and strtod: the published value is ten
// times the sample rounded to six decimals, then to float; magnitudes that do
// not fit the message come out as the largest one that does, with their sign.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/abi/audio_ops.h"
#include "framework/abi/audio_plug_record.h"
#include "framework/abi/gui_ops.h"
#include "framework/abi/gui_plug_record.h"
#include "framework/abi/pin_properties.h"
#include "framework/exports.h"
#include "tests/fuzz/fuzz_bytes.h"

namespace {
float signal[16];
std::string text;
int texts, values;
float value;

int32_t PLUGCALL serve(void*, int32_t op, int32_t index, int32_t, void* pointer, float f) {
  switch (op) {
    case 14: return 1;  // one host pin: Signal In
    case 7: return index == 0 ? static_cast<int32_t>(reinterpret_cast<intptr_t>(signal)) : 0;
    case 17:
      text.assign(static_cast<const char*>(pointer), static_cast<size_t>(index));
      ++texts;
      return 0;
    case 15:
      value = f;
      ++values;
      return 0;
    default: return 0;
  }
}

float expected(float sample) {
  const double scaled = static_cast<double>(sample) * 10.0;
  if (!(std::fabs(scaled) < 1e10)) return std::signbit(scaled) ? -9999999999.999999f : 9999999999.999999f;
  char digits[64];
  std::snprintf(digits, sizeof digits, "%f", scaled);
  return static_cast<float>(std::strtod(digits, nullptr));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::setlocale(LC_ALL, "C");
  FuzzBytes in(data, size);
  const float sample = in.real();
  auto* audio = static_cast<AudioPlugRecord*>(makeModule(0, 1, &serve, 0));
  auto* gui = static_cast<GuiPlugRecord*>(makeModule(0, 2, &serve, 0));
  PinProperties p{};
  audio->dispatcher(audio, static_cast<int32_t>(AudioOp::GetPinProperties), 0, 0, &p, 0.0f);
  float* buffer = signal;
  std::memcpy(p.variable, &buffer, sizeof buffer);
  audio->dispatcher(audio, static_cast<int32_t>(AudioOp::Open), 0, 0, nullptr, 0.0f);
  gui->dispatcher(gui, static_cast<int32_t>(GuiOp::Open), 0, 0, nullptr, 0.0f);
  for (float& s : signal) s = sample;
  texts = values = 0;
  audio->process(audio->object, 0, 16);
  if (texts == 1)
    gui->dispatcher(gui, static_cast<int32_t>(GuiOp::TextFromAudio), static_cast<int32_t>(text.size()), 0,
                    text.data(), 0.0f);
  // Nothing is sent for a sample within the threshold of the last one (0) or for NaN.
  const bool sent = !std::isnan(sample) && std::fabs(static_cast<double>(sample)) > static_cast<double>(0.000001f);
  if (texts != (sent ? 1 : 0) || values != texts) std::abort();
  const float want = expected(sample);
  if (sent && std::memcmp(&value, &want, sizeof value) != 0) std::abort();
  gui->dispatcher(gui, static_cast<int32_t>(GuiOp::Close), 0, 0, nullptr, 0.0f);
  audio->dispatcher(audio, static_cast<int32_t>(AudioOp::Close), 0, 0, nullptr, 0.0f);
  return 0;
}
