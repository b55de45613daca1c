#pragma once
// What render tells: its settings first, so that a run can be repeated,
// and what it wrote.
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/jobs/render.h"

// Rows of (pin name, text): what feeds an input, where an output goes.
using PinRows = std::vector<std::pair<std::string, std::string>>;

struct RenderSettings {
  std::string library, digest, module, identifier;
  int64_t rate = 0, block = 0, frames = 0;
  PinRows inputs, outputs;
  std::string unwrittenWav;  // the sound file, when the module has no audio output to fill it
  std::vector<std::string> warnings;  // about the settings, each a line
};
void writeRenderSettings(std::ostream& out, const RenderSettings& settings);

struct RenderWritten {
  std::string sound, csv;  // empty where not written
  SoundFormat format = SoundFormat::Wav;
  int64_t clipped = 0;  // samples the sound's integer format clipped
  int rate = 0;
  // For a render in which an output did nothing: the audio outputs' names in
  // order, and what fed the inputs ("Input is in.wav, Wake is 0 V").
  std::vector<std::string> outputNames;
  std::string inputLevels;
};
void writeRenderOutcome(std::ostream& out, const RenderPlan& plan, const RenderResult& result,
                        const RenderWritten& written);
