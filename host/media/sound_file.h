#pragma once
// Sound files through libsndfile: whole files in, 32-bit float WAV out.
#include <cstdint>
#include <string>
#include <vector>

struct Sound {
  int rate = 0;
  int channels = 0;
  int64_t frames = 0;
  std::vector<float> samples;  // interleaved, frames * channels
  float at(int64_t frame, int channel) const { return samples[static_cast<size_t>(frame * channels + channel)]; }
};

// Reads every frame as floats (integer formats scaled to -1 ... 1, float
// formats as stored). Answers an empty text, or why the file cannot be used.
std::string readSound(const std::string& path, Sound& sound);

// Writes `channels` (all of one length) as a 32-bit float WAV. On any
// failure the file is removed, never left half written. Answers an empty
// text, or why it could not be written.
std::string writeFloatWav(const std::string& path, int rate, const std::vector<std::vector<float>>& channels);
