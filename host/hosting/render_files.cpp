/*
 * Writes a render's audio and published values to a WAV and a CSV file, either of which may be
 * absent. The order is create, begin, then audio and published values as they come, finish, and
 * last commit; an object destroyed before commit discards what it staged. Data gathers in two
 * buffers that are written out once they reach a set size. The steps that can fail answer an empty
 * string on success and otherwise the message for the user.
 */
#include "host/hosting/render_files.h"

#include "host/text/format.h"
#include "host/text/output.h"

namespace {
// CSV lines and audio go out in pieces of about this many bytes: a render
// at block 1 is not a write per sample.
constexpr size_t kCsvPiece = 64 * 1024;
// 16384 samples with a 4-byte float, which is 8192 frames of stereo.
constexpr size_t kAudioPiece = 64 * 1024 / sizeof(float);  // samples
constexpr char kCsvHeader[] = "sample,pin,value\n";
}  // namespace

RenderFiles::RenderFiles(int rate, int64_t frames, std::vector<std::string> pinNames)
    : rate_(rate), frames_(frames), pinNames_(std::move(pinNames)) {}

// After a successful commit the file pointers are null, so this finds nothing to discard.
RenderFiles::~RenderFiles() { discard(); }

std::string RenderFiles::cannot(const OutputFile& file, const std::string& why) const {
  return cannotWrite(file.staged().path, why);
}

std::string RenderFiles::createWav(const std::string& path) {
  wavFile_ = std::make_unique<OutputFile>();
  if (const std::string why = wavFile_->create(path); !why.empty()) {
    // A null file means "not asked for" to the other methods, and leaves nothing for discard() to
    // handle.
    wavFile_.reset();
    return cannotWrite(path, why);
  }
  return "";
}

std::string RenderFiles::createCsv(const std::string& path) {
  csvFile_ = std::make_unique<OutputFile>();
  if (const std::string why = csvFile_->create(path); !why.empty()) {
    csvFile_.reset();
    return cannotWrite(path, why);
  }
  // The header waits in the buffer, so finish() writes it even when no value was published.
  csv_ = kCsvHeader;
  return "";
}

std::string RenderFiles::begin(int channels) {
  if (!wavFile_) return "";
  // Kept at 1 or more because flushAudio() divides by it.
  channels_ = static_cast<size_t>(channels > 0 ? channels : 1);
  wav_ = std::make_unique<FloatWavWriter>();
  if (const std::string why = wav_->open(*wavFile_, rate_, channels, frames_); !why.empty()) return cannot(*wavFile_, why);
  return "";
}

std::string RenderFiles::audio(const float* interleaved, int32_t frames) {
  if (!wav_) return "";
  audio_.insert(audio_.end(), interleaved, interleaved + static_cast<size_t>(frames) * channels_);
  return audio_.size() >= kAudioPiece ? flushAudio() : "";
}

std::string RenderFiles::flushAudio() {
  // The buffer counts samples, the writer frames: 16384 samples on 2 channels are 8192 frames.
  if (const std::string why = wav_->write(audio_.data(), static_cast<int64_t>(audio_.size() / channels_)); !why.empty())
    return cannot(*wavFile_, why);
  audio_.clear();
  return "";
}

std::string RenderFiles::published(const PublishedValue& v) {
  if (!csvFile_) return "";
  // A pin outside the list of names is written as its number.
  const bool named = v.pin >= 0 && v.pin < static_cast<int>(pinNames_.size());
  csv_ += formatInt(v.frame) + "," + (named ? pinNames_[static_cast<size_t>(v.pin)] : formatInt(v.pin)) + "," +
          formatFloat(v.value) + "\n";
  return csv_.size() >= kCsvPiece ? flushCsv() : "";
}

std::string RenderFiles::flushCsv() {
  if (!csvFile_->write(csv_.data(), csv_.size())) return cannot(*csvFile_, csvFile_->error());
  csv_.clear();
  return "";
}

std::string RenderFiles::finish() {
  if (wavFile_) {
    // The file was created but begin() never made a writer for it, or was never called.
    if (!wav_) return cannot(*wavFile_, "the render did not start");
    // The remainder below the piece size must go out before the writer finishes.
    if (const std::string why = flushAudio(); !why.empty()) return why;
    if (const std::string why = wav_->finish(); !why.empty()) return cannot(*wavFile_, why);
  }
  if (csvFile_) {
    if (const std::string why = flushCsv(); !why.empty()) return why;
    if (!csvFile_->finish()) return cannot(*csvFile_, csvFile_->error());
  }
  finished_ = true;
  return "";
}

std::vector<StagedOutput> RenderFiles::staged() const {
  std::vector<StagedOutput> out;
  // Goes through pointers because a unique_ptr cannot be copied into the list.
  for (const auto* file : {&wavFile_, &csvFile_})
    if (*file) out.push_back((*file)->staged());
  return out;
}

std::string RenderFiles::commit() {
  if (!finished_) return "the render's files are not finished";
  for (const StagedOutput& output : staged())
    if (const std::string why = commitOutput(output); !why.empty()) {
      // `output` lives in the vector staged() returned, not in the files, so its path can still be
      // used after they are gone.
      discard();
      return cannotWrite(output.path, why);
    }
  // Lets go of the files so that the destructor does not discard what was just committed.
  wav_.reset();
  wavFile_.reset();
  csvFile_.reset();
  return "";
}

void RenderFiles::discard() {
  wav_.reset();  // before the file it writes into
  for (const StagedOutput& output : staged()) discardOutput(output);
  wavFile_.reset();
  csvFile_.reset();
}
