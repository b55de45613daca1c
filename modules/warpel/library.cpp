// The Warpel library: one module, an audio part only.
#include "framework/library_binding.h"
#include "modules/warpel/warpel_audio.h"

const LibraryBinding libraryBinding = bindAudioOnly<WarpelAudio>(0x00008185);
