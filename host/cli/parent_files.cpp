/*
 * Carries the files a child's work produces to its parent, which does the writing. The sending
 * side announces its outputs, streams the data, ends each stream and commits last; sendTextFile
 * and RenderToParent keep to that order. TextFileFromChild and RenderFromChild track it with flags
 * and refuse whatever arrives out of turn. On the receiving side an empty string means success and
 * any other text is the reason for failure.
 */
#include "host/cli/parent_files.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "host/cli/command.h"
#include "host/cli/output_paths.h"
#include "host/text/format.h"
#include "host/text/output.h"

namespace {
// The work's messages to its parent, by kind.
constexpr char kOpen[] = "open";        // a text file: no fields
constexpr char kOutputs[] = "outputs";  // a render's: channels, rate, frames, values (0 or 1), then the pin names
constexpr char kCommit[] = "commit";    // every stream ended: the files go in place
// Text and audio can share 0 because a receiver takes either a text file or a render, so the
// numbers need to differ only within a render.
constexpr int64_t kAudio = 0, kValues = 1, kText = 0;

// A published value as it travels: its frame, its pin and the value's bits.
constexpr size_t kValueRecord = 16;

std::string outOfOrder(const WorkMessage& m) { return fmt::format("modhost's child sent {} out of order", m.kind); }

// Flushed on each call, so that a failed write shows in the answer at once.
std::string toStandardOutput(const char* bytes, size_t size) {
  std::cout.write(bytes, static_cast<std::streamsize>(size));
  std::cout.flush();
  return standardOutput().failure();
}

// A finished file's bytes to standard output, as they lie.
std::string copyToStandardOutput(const std::string& path) {
  std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  std::vector<char> buffer(1 << 16);
  while (file) {
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes short and sets eof; gcount still tells how many bytes it
    // brought.
    if (const std::string why = toStandardOutput(buffer.data(), static_cast<size_t>(file.gcount())); !why.empty())
      return why;
  }
  // A file that could not be opened also ends up here, as the loop never ran and eof is not set.
  if (!file.eof()) return "cannot read back the sound written for standard output";
  return "";
}

bool wholeIn(const std::string& text, int64_t low, int64_t high, int64_t& value) {
  return parseWhole(text, low, high, value);
}
}  // namespace

TextFileFromChild::TextFileFromChild(std::string path, FileRoles roles) : path_(std::move(path)), roles_(std::move(roles)) {
  failureCode = kExitUnwritten;
}

// Without a commit the file is only part of a report, so it is closed and removed. Only a regular
// file is removed, which spares a device such as /dev/null.
TextFileFromChild::~TextFileFromChild() {
  if (!file_ || committed_) return;
  file_->close();
  std::error_code ignored;
  const std::filesystem::path name(std::u8string(path_.begin(), path_.end()));
  if (std::filesystem::is_regular_file(name, ignored)) std::filesystem::remove(name, ignored);
}

std::string TextFileFromChild::message(const WorkMessage& m) {
  if (m.kind == kOpen && !opened_ && m.items.empty()) {
    // Checked before the output is created, so a refusal leaves the path untouched.
    if (const std::string why = roles_.check(); !why.empty()) return why;
    opened_ = true;
    // file_ stays null for standard output; data then gathers the text in held_, and nothing is
    // printed unless the commit comes.
    if (isStandardStream(path_)) return "";
    file_ = std::make_unique<Output>(path_);
    return file_->failure();
  }
  // whole_ is required, so a commit before the stream's end is out of order.
  if (m.kind == kCommit && opened_ && whole_ && !committed_) {
    committed_ = true;
    if (!file_) return toStandardOutput(held_.data(), held_.size());
    file_->close();
    return file_->failure();
  }
  return outOfOrder(m);
}

std::string TextFileFromChild::data(int64_t stream, const std::string& bytes) {
  if (stream != kText || !opened_ || whole_) return "modhost's child sent data for no file";
  if (!file_) {
    held_ += bytes;
    return "";
  }
  file_->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file_->failure();
}

std::string TextFileFromChild::ended(int64_t stream) {
  if (stream != kText || !opened_ || whole_) return "modhost's child ended data for no file";
  whole_ = true;
  return "";
}

void sendTextFile(const std::string& text) {
  sendWork(kOpen);
  DataSender sender(kText);
  sender.write(text.data(), text.size());
  sender.end();
  sendWork(kCommit);
}

RenderFromChild::RenderFromChild(std::string sound, SoundFormat format, std::string csv, FileRoles roles)
    : sound_(std::move(sound)), csv_(std::move(csv)), format_(format), roles_(std::move(roles)) {
  failureCode = kExitUnwritten;
}

std::string RenderFromChild::message(const WorkMessage& m) {
  // files_ doubles as the mark that the outputs were described: a second description is refused,
  // and so is a commit without one.
  if (m.kind == kOutputs && !files_) return outputs(m);
  if (m.kind == kCommit && files_) return commit();
  return outOfOrder(m);
}

// Within what render's options allow: a child's numbers are not to be trusted further.
std::string RenderFromChild::outputs(const WorkMessage& m) {
  // Items "2", "48000", "96000", "0" mean two seconds of stereo and no values. The frame limit, an
  // hour at the highest rate, is 2,764,800,000 and needs 64 bits. No channels is valid only when
  // values are sent, else there would be nothing to write.
  int64_t channels = 0, rate = 0, frames = 0, values = 0;
  if (m.items.size() < 4 || !wholeIn(m.items[0], 0, 1 << 16, channels) || !wholeIn(m.items[1], 1, 768000, rate) ||
      !wholeIn(m.items[2], 1, int64_t{3600} * 768000, frames) || !wholeIn(m.items[3], 0, 1, values) ||
      (channels == 0 && values == 0))
    return "modhost's child described outputs that cannot be";
  if (const std::string why = roles_.check(); !why.empty()) return why;
  soundFile_ = sound_;
  if (isStandardStream(sound_)) {
    // A sound's header holds its length, known once the last sample is written: it is staged whole.
    staging_ = std::make_unique<TemporaryFolder>();
    if (staging_->path().empty()) return "cannot write to standard output: no folder for the sound until it is whole";
    soundFile_ = staging_->path() + "/standard-output";
  }
  channels_ = static_cast<size_t>(channels);
  wantsCsv_ = values == 1;
  // Everything after the four numbers is a pin name.
  files_ = std::make_unique<RenderFiles>(static_cast<int>(rate), frames,
                                         std::vector<std::string>(m.items.begin() + 4, m.items.end()));
  if (channels_ > 0) {
    if (const std::string why = files_->createSound(soundFile_, format_); !why.empty()) return why;
    if (const std::string why = files_->begin(static_cast<int>(channels_)); !why.empty()) return why;
  }
  if (wantsCsv_)
    if (const std::string why = files_->createCsv(csv_); !why.empty()) return why;
  return "";
}

std::string RenderFromChild::data(int64_t stream, const std::string& bytes) {
  if (!files_) return "modhost's child sent samples before its outputs";
  // Only whole frames are taken: with two channels, 4096 bytes are 1024 floats, or 512 frames,
  // while 4100 bytes would be refused.
  if (stream == kAudio && channels_ > 0 && !soundWhole_ && bytes.size() % (sizeof(float) * channels_) == 0) {
    frames_.resize(bytes.size() / sizeof(float));
    // Copied rather than cast, because a string's bytes need not be aligned for float.
    std::memcpy(frames_.data(), bytes.data(), bytes.size());
    return files_->audio(frames_.data(), static_cast<int32_t>(frames_.size() / channels_));
  }
  if (stream == kValues && wantsCsv_ && !csvWhole_ && bytes.size() % kValueRecord == 0) {
    // Each record holds the frame at byte 0, the pin at 8 and the value at 12, as
    // RenderToParent::published packs them.
    for (size_t at = 0; at < bytes.size(); at += kValueRecord) {
      PublishedValue v{};
      int32_t pin = 0;
      std::memcpy(&v.frame, bytes.data() + at, 8);
      std::memcpy(&pin, bytes.data() + at + 8, 4);
      std::memcpy(&v.value, bytes.data() + at + 12, 4);
      v.pin = pin;
      if (const std::string why = files_->published(v); !why.empty()) return why;
    }
    return "";
  }
  return "modhost's child sent samples that fit none of its outputs";
}

// A stream can end once, and only if its output was announced; data refuses samples for it
// afterwards.
std::string RenderFromChild::ended(int64_t stream) {
  if (stream == kAudio && channels_ > 0 && !soundWhole_) {
    soundWhole_ = true;
    return "";
  }
  if (stream == kValues && wantsCsv_ && !csvWhole_) {
    csvWhole_ = true;
    return "";
  }
  return "modhost's child ended samples of no output";
}

std::string RenderFromChild::commit() {
  // Each announced output must have ended, and only those can have, so a render cut short is never
  // put in place.
  if (soundWhole_ != (channels_ > 0) || csvWhole_ != wantsCsv_) return "modhost's child committed a render not whole";
  if (const std::string why = files_->finish(); !why.empty()) return why;
  if (const std::string why = files_->commit(); !why.empty()) return why;
  // The staged sound is copied only after finish and commit have succeeded, when its header holds
  // the final length.
  return staging_ && channels_ > 0 ? copyToStandardOutput(soundFile_) : "";
}

// The description goes out from the constructor, ahead of any samples, since the parent refuses
// data that precedes it.
RenderToParent::RenderToParent(SoundFormat format, int channels, int rate, int64_t frames, bool values,
                               const std::vector<std::string>& pinNames)
    : format_(format), sound_(channels > 0), values_(values) {
  std::vector<std::string> items{formatInt(channels), formatInt(rate), formatInt(frames), values ? "1" : "0"};
  items.insert(items.end(), pinNames.begin(), pinNames.end());
  sendWork(kOutputs, items);
}

std::string RenderToParent::begin(int channels) {
  // At least 1, so that audio's sample count stays meaningful for a render without sound channels.
  channels_ = static_cast<size_t>(channels > 0 ? channels : 1);
  return "";
}

std::string RenderToParent::audio(const float* interleaved, int32_t frames) {
  // Widened before multiplying, so the product is not computed in 32 bits.
  const size_t samples = static_cast<size_t>(frames) * channels_;
  clipped_ += clippedSamples(format_, interleaved, interleaved + samples);
  audioSender_.write(interleaved, samples * sizeof(float));
  return "";
}

std::string RenderToParent::published(const PublishedValue& v) {
  char record[kValueRecord] = {};
  // A fixed four-byte integer keeps the record at 8 + 4 + 4 = 16 bytes.
  const int32_t pin = v.pin;
  std::memcpy(record, &v.frame, 8);
  std::memcpy(record + 8, &pin, 4);
  std::memcpy(record + 12, &v.value, 4);
  valuesSender_.write(record, sizeof record);
  return "";
}

// Ends only the streams the constructor announced, because the parent treats the end of any other
// as an error. The commit must come last.
void RenderToParent::commit() {
  if (sound_) audioSender_.end();
  if (values_) valuesSender_.end();
  sendWork(kCommit);
}
