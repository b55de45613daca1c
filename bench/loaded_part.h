#pragma once
// An audio part of a built module library, loaded and opened the way a host
// does it, so a benchmark times the process routine the host would call.
#include <cstdint>
#include <string>

#include "framework/abi/audio_ops.h"
#include "framework/abi/audio_plug_record.h"

class LoadedPart {
 public:
  // Loads the library (kept loaded for the process), makes module 0's audio
  // part with a host that answers pinCount and nothing else, and opens it.
  LoadedPart(const std::string& libraryPath, int32_t pinCount);
  ~LoadedPart();
  LoadedPart(const LoadedPart&) = delete;
  LoadedPart& operator=(const LoadedPart&) = delete;

  // Empty when the part is open, else what went wrong.
  const std::string& error() const { return error_; }
  // What a host does with a pin's variable address: writes its buffer there.
  bool connect(int32_t pin, float* buffer);
  void process(int32_t bufferOffset, int32_t sampleCount) { record_->process(record_->object, bufferOffset, sampleCount); }

 private:
  AudioPlugRecord* record_ = nullptr;
  std::string error_;
};
