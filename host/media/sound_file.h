#pragma once
// Sound files through libsndfile: read whole or a block at a time, 32-bit
// float WAV, AIFF or FLAC out a block at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/media/output_file.h"

struct Sound {
  int rate = 0;
  int channels = 0;
  int64_t frames = 0;
  std::vector<float> samples;  // interleaved, frames * channels
  float at(int64_t frame, int channel) const { return samples[static_cast<size_t>(frame * channels + channel)]; }
};

// A sound file read in order; only the frames asked for are in memory.
// Integer formats are scaled to -1 ... 1, float formats read as stored.
class SoundReader {
 public:
  SoundReader() = default;
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // Answers an empty text, or why the file cannot be used.
  std::string open(const std::string& path);
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  int64_t frames() const { return frames_; }
  // The next `count` frames, interleaved; answers why they could not all be read.
  std::string read(float* into, int64_t count);
  // The first channel of the next `count` frames (read ahead a little; a
  // reader is read through this or through read(), not both).
  std::string readFirstChannel(float* into, int64_t count);

 private:
  void* file_ = nullptr;  // SNDFILE
  int rate_ = 0, channels_ = 0;
  int64_t frames_ = 0, read_ = 0;
  std::vector<float> frame_;  // frames read ahead, interleaved, on their way to one channel
  int64_t buffered_ = 0, next_ = 0;
};

// Reads every frame at once. Answers an empty text, or why the file cannot be used.
std::string readSound(const std::string& path, Sound& sound);

// The formats a render may write, chosen by the file's extension.
enum class SoundFormat { Wav, Aiff, Flac };
const char* name(SoundFormat format);          // "WAV"
const char* encodingName(SoundFormat format);  // "32-bit float"
// The extensions that choose each format: ".wav" (and a name without one), ".aiff" or ".aif", ".flac".
const char* extensions(SoundFormat format);
// The format a path's extension asks for, in any case; nullopt for an
// extension that is none of them. A path without an extension is a WAV.
std::optional<SoundFormat> soundFormatOf(const std::string& path);
// Those this build's libsndfile writes, as it answers at run time.
std::vector<SoundFormat> writableFormats();
// "WAV (.wav), AIFF (.aiff, .aif)": the writable formats, for a message.
std::string writableFormatsText();

// A sound written a block at a time into an output file, its header
// completed at the end: WAV and AIFF as 32-bit float, FLAC as 24-bit PCM
// (samples beyond -1 ... 1 clipped). The peak chunk is left out: it holds
// the time of writing, and the same render must give the same bytes. A WAV's
// fmt chunk ends with its cbSize word, as readers expect of a float format.
// Audio of more than a WAV file's 4 GiB goes into RF64, the WAV of 64-bit sizes.
class SoundWriter {
 public:
  SoundWriter() = default;
  ~SoundWriter();
  SoundWriter(const SoundWriter&) = delete;
  SoundWriter& operator=(const SoundWriter&) = delete;

  // Each answers an empty text, or why the file cannot be written.
  std::string open(OutputFile& file, int rate, int channels, int64_t frames, SoundFormat format = SoundFormat::Wav);
  std::string write(const float* interleaved, int64_t frames);
  // The header completed and the file finished (not yet put in place).
  std::string finish();

 private:
  std::string why() const;

  OutputFile* file_ = nullptr;
  void* sound_ = nullptr;  // SNDFILE
};

// True when `frames` of `channels` do not fit a WAV file and go into RF64.
bool needsRf64(int channels, int64_t frames);

// Writes `channels` (all of one length) as a 32-bit float WAV, put in place
// only once whole. Answers an empty text, or why it could not be written.
std::string writeFloatWav(const std::string& path, int rate, const std::vector<std::vector<float>>& channels);
