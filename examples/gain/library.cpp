// The Gain library: one module, an audio part only.
#include "examples/gain/gain_audio.h"
#include "framework/library_binding.h"

const LibraryBinding libraryBinding = bindAudioOnly<GainAudio>(0x4741494E);
