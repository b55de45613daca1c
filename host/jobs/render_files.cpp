/*
 * Takes a render's sound and published values in small pieces, gathers them in two memory buffers
 * and writes them to files that stay apart from their final paths until commit(). The calls go in
 * one order: createSound() and createCsv() for the outputs wanted, begin(), then audio() and
 * published() as the render runs, finish(), and at last commit() or discard(). A null soundFile_
 * or csvFile_ means that output was not asked for, and the calls that feed it do nothing.
 */
#include "host/jobs/render_files.h"

#include <algorithm>

#include "host/text/format.h"
#include "host/text/output.h"

namespace {
// CSV lines and audio go out in pieces of about this many bytes: a render
// at block 1 is not a write per sample.
constexpr size_t kCsvPiece = 64 * 1024;
// With 4-byte floats this is 16384 samples, or 8192 stereo frames.
constexpr size_t kAudioPiece = 64 * 1024 / sizeof(float);  // samples
constexpr char kCsvHeader[] = "sample,pin,value\n";
}  // namespace

int64_t clippedSamples(SoundFormat format, const float* from, const float* to) {
  if (format != SoundFormat::Flac) return 0;
  // Written as a negated range test so that NaN counts too: of 0.5, 1.0, -1.2 and NaN two are
  // counted, and 1.0 itself is not.
  return std::count_if(from, to, [](float v) { return !(v >= -1.0f && v <= 1.0f); });
}

RenderFiles::RenderFiles(int rate, int64_t frames, std::vector<std::string> pinNames)
    : rate_(rate), frames_(frames), pinNames_(std::move(pinNames)) {}

RenderFiles::~RenderFiles() { discard(); }

std::string RenderFiles::cannot(const OutputFile& file, const std::string& why) const {
  return cannotWrite(file.staged().path, why);
}

std::string RenderFiles::createSound(const std::string& path, SoundFormat format) {
  format_ = format;
  soundFile_ = std::make_unique<OutputFile>();
  if (const std::string why = soundFile_->create(path); !why.empty()) {
    // Without the reset, begin() and staged() would take the file that failed for one to write.
    soundFile_.reset();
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
  // Only buffered here, so a render that publishes nothing still gets its header line from
  // finish().
  csv_ = kCsvHeader;
  return "";
}

std::string RenderFiles::begin(int channels) {
  if (!soundFile_) return "";
  // flushAudio() divides by this, so it is never below 1.
  channels_ = static_cast<size_t>(channels > 0 ? channels : 1);
  writer_ = std::make_unique<SoundWriter>();
  if (const std::string why = writer_->open(*soundFile_, rate_, channels, frames_, format_); !why.empty())
    return cannot(*soundFile_, why);
  return "";
}

std::string RenderFiles::audio(const float* interleaved, int32_t frames) {
  if (!writer_) return "";
  const float* end = interleaved + static_cast<size_t>(frames) * channels_;
  clipped_ += clippedSamples(format_, interleaved, end);
  // A piece whole already goes out as it is.
  if (audio_.empty() && static_cast<size_t>(end - interleaved) >= kAudioPiece) {
    // Only with audio_ empty, or these frames would overtake the ones still waiting.
    if (const std::string why = writer_->write(interleaved, frames); !why.empty()) return cannot(*soundFile_, why);
    return "";
  }
  audio_.insert(audio_.end(), interleaved, end);
  return audio_.size() >= kAudioPiece ? flushAudio() : "";
}

std::string RenderFiles::flushAudio() {
  if (const std::string why = writer_->write(audio_.data(), static_cast<int64_t>(audio_.size() / channels_)); !why.empty())
    return cannot(*soundFile_, why);
  audio_.clear();
  return "";
}

std::string RenderFiles::published(const PublishedValue& v) {
  if (!csvFile_) return "";
  // A pin outside the list is written as its number.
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
  if (soundFile_) {
    if (!writer_) return cannot(*soundFile_, "the render did not start");
    if (const std::string why = flushAudio(); !why.empty()) return why;
    if (const std::string why = writer_->finish(); !why.empty()) return cannot(*soundFile_, why);
  }
  if (csvFile_) {
    if (const std::string why = flushCsv(); !why.empty()) return why;
    if (!csvFile_->finish()) return cannot(*csvFile_, csvFile_->error());
  }
  // Reached only when each step above succeeded; commit() refuses without it.
  finished_ = true;
  return "";
}

std::vector<StagedOutput> RenderFiles::staged() const {
  std::vector<StagedOutput> out;
  for (const auto* file : {&soundFile_, &csvFile_})
    if (*file) out.push_back((*file)->staged());
  return out;
}

std::string RenderFiles::commit() {
  if (!finished_) return "the render's files are not finished";
  // The list is separate from the files, so output.path can still be read after discard() has
  // dropped them.
  for (const StagedOutput& output : staged())
    if (const std::string why = commitOutput(output); !why.empty()) {
      discard();
      return cannotWrite(output.path, why);
    }
  // With the files gone, the destructor's discard() finds nothing to remove.
  writer_.reset();
  soundFile_.reset();
  csvFile_.reset();
  return "";
}

void RenderFiles::discard() {
  writer_.reset();  // before the file it writes into
  for (const StagedOutput& output : staged()) discardOutput(output);
  soundFile_.reset();
  csvFile_.reset();
}
