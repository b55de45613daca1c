// The Sondrel library's binding to the shared exports.
#include "framework/library_binding.h"
#include "modules/sondrel/sondrel_audio.h"
#include "modules/sondrel/sondrel_gui.h"

const LibraryBinding libraryBinding = bindAudioAndGui<SondrelAudio, SondrelGui>(kSondrelAudioMagic);
