#pragma once
// A render's files as it runs: the audio outputs into a sound file and
// the published values into a CSV (sample, pin, value), each written under a
// temporary name and put in place only when the whole render succeeded.
// Writing ends with finish(); commit() or discard() decide what stays, so
// that one process may write the files and another decide.
#include <memory>
#include <string>
#include <vector>

#include "host/jobs/render.h"
#include "host/media/output_file.h"
#include "host/media/sound_file.h"

// Samples of `from` ... `to` that `format` clips: beyond -1 ... 1 in a format of integers.
int64_t clippedSamples(SoundFormat format, const float* from, const float* to);

class RenderFiles : public RenderSink {
 public:
  // `frames`: the render's length; `pinNames`: the module's list of pins, whose names the CSV gives.
  RenderFiles(int rate, int64_t frames, std::vector<std::string> pinNames);
  ~RenderFiles();  // what was not committed is discarded
  RenderFiles(const RenderFiles&) = delete;
  RenderFiles& operator=(const RenderFiles&) = delete;
  // Each answers "cannot write to PATH: why", or an empty text.
  std::string createSound(const std::string& path, SoundFormat format);
  std::string createCsv(const std::string& path);

  std::string begin(int channels) override;
  std::string audio(const float* interleaved, int32_t frames) override;
  std::string published(const PublishedValue& value) override;

  // Samples beyond -1 ... 1 written to a format of integers, which clipped them.
  int64_t clipped() const { return clipped_; }
  // The sound's header completed, both files on disk under their temporary names.
  std::string finish();
  // The files as they lie now, to be committed or discarded.
  std::vector<StagedOutput> staged() const;
  // Puts every finished file in place; answers why one could not be.
  std::string commit();
  // Removes every file written; what was there before stays.
  void discard();

 private:
  std::string flushAudio();
  std::string flushCsv();
  std::string cannot(const OutputFile& file, const std::string& why) const;

  int rate_;
  int64_t frames_;
  std::vector<std::string> pinNames_;
  std::unique_ptr<OutputFile> soundFile_, csvFile_;
  SoundFormat format_ = SoundFormat::Wav;
  std::unique_ptr<SoundWriter> writer_;  // writes into soundFile_
  size_t channels_ = 1;
  std::vector<float> audio_;  // frames not yet written, interleaved
  std::string csv_;           // lines not yet written
  int64_t clipped_ = 0;
  bool finished_ = false;
};
