// The SampleHold library: one module, an audio part only.
#include "examples/sample_hold/sample_hold_audio.h"
#include "framework/library_binding.h"

const LibraryBinding libraryBinding = bindAudioOnly<SampleHoldAudio>(0x53484C44);
