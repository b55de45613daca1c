#include "host/media/sound_file.h"

#if defined(_WIN32)
#include <windows.h>
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <sndfile.h>

#include <filesystem>
#include <system_error>

#include "host/text/input_file.h"
#if defined(_WIN32)
#include "host/text/utf16_win32.h"
#endif

namespace {
// The most a file may hold for modhost to read it whole: 2^28 samples (1 GiB).
constexpr int64_t kMaxSamples = int64_t{1} << 28;

std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

SNDFILE* openSound(const std::string& path, int mode, SF_INFO& info) {
#if defined(_WIN32)
  return sf_wchar_open(toUtf16(path).c_str(), mode, &info);
#else
  return sf_open(path.c_str(), mode, &info);
#endif
}
}  // namespace

std::string readSound(const std::string& path, Sound& sound) {
  // libsndfile opens the file itself, and would wait on a FIFO.
  if (const InputFile probe(path); !probe.refusal().empty()) return probe.refusal();

  SF_INFO info{};
  SNDFILE* file = openSound(path, SFM_READ, info);
  if (file == nullptr) return std::string("not a sound file libsndfile can read: ") + sf_strerror(nullptr);
  if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0 || info.frames > kMaxSamples / info.channels) {
    sf_close(file);
    return info.frames > 0 && info.channels > 0 ? "longer than modhost reads whole (2^28 samples)"
                                                 : "no usable sample rate, channel count or length";
  }
  sound.rate = info.samplerate;
  sound.channels = info.channels;
  sound.samples.assign(static_cast<size_t>(info.frames * info.channels), 0.0f);
  const sf_count_t got = sf_readf_float(file, sound.samples.data(), info.frames);
  sf_close(file);
  if (got != info.frames) return "ends before the length its header gives";
  sound.frames = info.frames;
  return "";
}

std::string writeFloatWav(const std::string& path, int rate, const std::vector<std::vector<float>>& channels) {
  if (channels.empty()) return "no channels to write";
  const size_t frames = channels.front().size();
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = static_cast<int>(channels.size());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = openSound(path, SFM_WRITE, info);
  if (file == nullptr) return sf_strerror(nullptr);
  // The peak chunk carries the time of writing; the same render must give the same bytes.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  std::string why;
  std::vector<float> block;
  constexpr size_t kFrames = 4096;
  for (size_t at = 0; at < frames && why.empty(); at += kFrames) {
    const size_t n = std::min(kFrames, frames - at);
    block.resize(n * channels.size());
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < channels.size(); ++c) block[i * channels.size() + c] = channels[c][at + i];
    if (sf_writef_float(file, block.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n))
      why = sf_strerror(file);
  }
  if (why.empty()) {
    sf_write_sync(file);
    if (sf_error(file) != SF_ERR_NO_ERROR) why = sf_strerror(file);
  }
  if (sf_close(file) != 0 && why.empty()) why = "the file could not be completed";
  if (!why.empty()) {
    // Only a regular file is ours to remove; a device stays.
    std::error_code error;
    if (std::filesystem::is_regular_file(pathOf(path), error)) std::filesystem::remove(pathOf(path), error);
  }
  return why;
}
