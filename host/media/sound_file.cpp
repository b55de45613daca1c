#include "host/media/sound_file.h"

#if defined(_WIN32)
#include <windows.h>
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <sndfile.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/text/input_file.h"
#if defined(_WIN32)
#include "host/text/utf16_win32.h"
#endif

namespace {
// The most a file may hold for modhost to read it whole: 2^28 samples (1 GiB).
constexpr int64_t kMaxSamples = int64_t{1} << 28;

// The path is UTF-8; on Windows it goes through the wide call, as the narrow one would read it in
// the system's code page.
SNDFILE* openSound(const std::string& path, int mode, SF_INFO& info) {
#if defined(_WIN32)
  return sf_wchar_open(toUtf16(path).c_str(), mode, &info);
#else
  return sf_open(path.c_str(), mode, &info);
#endif
}

SNDFILE* soundOf(void* file) { return static_cast<SNDFILE*>(file); }

// A sound written through an OutputFile: libsndfile seeks back to complete the header.
OutputFile& outputOf(void* user) { return *static_cast<OutputFile*>(user); }
sf_count_t outputLength(void* user) { return outputOf(user).size(); }
// A target before the start is refused here, without reaching OutputFile, where a failed seek
// would spoil the file for good. With a size of 1000, an offset of -44 from SEEK_END gives 956.
sf_count_t outputSeek(sf_count_t offset, int whence, void* user) {
  OutputFile& file = outputOf(user);
  const int64_t from = whence == SEEK_CUR ? file.position() : whence == SEEK_END ? file.size() : 0;
  const int64_t to = from + offset;
  return to >= 0 && file.seek(to) ? to : -1;
}
// The table needs a read function, but these files are opened for writing only.
sf_count_t outputRead(void*, sf_count_t, void*) { return 0; }
// All or nothing: a failure part way reports 0, and the reason stays in the OutputFile.
sf_count_t outputWrite(const void* data, sf_count_t bytes, void* user) {
  return bytes >= 0 && outputOf(user).write(data, static_cast<size_t>(bytes)) ? bytes : 0;
}
sf_count_t outputTell(void* user) { return outputOf(user).position(); }
SF_VIRTUAL_IO outputIo{outputLength, outputSeek, outputRead, outputWrite, outputTell};

// libsndfile cannot leave the peak chunk out of RF64; the time stamp in it
// (after "PEAK", its size and its version) is written as 0 so that the same
// render gives the same bytes. The header is what is written at the start.
sf_count_t stamplessWrite(const void* data, sf_count_t bytes, void* user) {
  // Tag, size and version take 4 bytes each, so a chunk that begins at byte 60 has its stamp in
  // bytes 72 to 75.
  constexpr size_t kStampAt = 12;
  const char* text = static_cast<const char*>(data);
  const char* peak = outputOf(user).position() == 0 && bytes > 0 ? std::search(text, text + bytes, "PEAK", "PEAK" + 4)
                                                                  : text + bytes;
  if (peak + kStampAt + 4 > text + bytes) return outputWrite(data, bytes, user);
  // The bytes passed in are const, so a copy is changed; its length is the same, and so is the
  // count answered.
  std::vector<char> header(text, text + bytes);
  std::memset(header.data() + (peak - text) + kStampAt, 0, 4);
  return outputWrite(header.data(), bytes, user);
}
SF_VIRTUAL_IO rf64Io{outputLength, outputSeek, outputRead, stamplessWrite, outputTell};

uint32_t le32(const char* at) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  return b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
}
void putLe32(char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i));
}

// A float WAV's fmt chunk carries the cbSize word that every format but PCM
// has (readers such as sox warn without it), which libsndfile leaves out. The
// two bytes come out of the padding chunk libsndfile writes before the data,
// so the header keeps its length and the data its offset. Answers an empty
// vector where the header is not as expected; it is then written unchanged.
std::vector<char> withFmtExtension(const char* text, size_t bytes) {
  constexpr size_t kFmtAt = 12, kFmtSize = 16, kCbSize = 2;
  constexpr uint16_t kIeeeFloat = 3;
  if (bytes < kFmtAt + 8 + kFmtSize || std::memcmp(text, "RIFF", 4) != 0 || std::memcmp(text + 8, "WAVE", 4) != 0 ||
      std::memcmp(text + kFmtAt, "fmt ", 4) != 0 || le32(text + kFmtAt + 4) != kFmtSize ||
      (static_cast<unsigned char>(text[kFmtAt + 8]) | static_cast<unsigned char>(text[kFmtAt + 9]) << 8) != kIeeeFloat)
    return {};
  const size_t fmtEnd = kFmtAt + 8 + kFmtSize;
  // The chunks after fmt, up to the data, each whole within what is written.
  for (size_t at = fmtEnd; bytes - at >= 8;) {
    const uint32_t size = le32(text + at + 4);
    if (std::memcmp(text + at, "data", 4) == 0 || size > bytes - at - 8) return {};
    if (std::memcmp(text + at, "PAD ", 4) == 0 && size >= kCbSize) {
      std::vector<char> out;
      out.reserve(bytes);
      out.insert(out.end(), text, text + fmtEnd);
      putLe32(out.data() + kFmtAt + 4, kFmtSize + kCbSize);
      out.insert(out.end(), kCbSize, '\0');
      out.insert(out.end(), text + fmtEnd, text + at + 8);
      putLe32(out.data() + at + kCbSize + 4, size - kCbSize);
      out.insert(out.end(), text + at + 8 + kCbSize, text + bytes);
      return out;
    }
    at += 8 + size + (size & 1);
    if (at > bytes) return {};
  }
  return {};
}
sf_count_t extendedFmtWrite(const void* data, sf_count_t bytes, void* user) {
  if (outputOf(user).position() == 0 && bytes > 0) {
    const std::vector<char> header = withFmtExtension(static_cast<const char*>(data), static_cast<size_t>(bytes));
    if (!header.empty()) return outputWrite(header.data(), bytes, user);
  }
  return outputWrite(data, bytes, user);
}
SF_VIRTUAL_IO wavIo{outputLength, outputSeek, outputRead, extendedFmtWrite, outputTell};

// Frames of several channels go to one channel through a buffer this long.
constexpr int64_t kChannelFrames = 4096;
}  // namespace

SoundReader::~SoundReader() {
  if (file_ != nullptr) sf_close(soundOf(file_));
}

std::string SoundReader::open(const std::string& path) {
  // libsndfile opens the file itself, and would wait on a FIFO.
  if (const InputFile probe(path); !probe.refusal().empty()) return probe.refusal();

  // libsndfile wants the format zeroed when it opens a file for reading, and fills in the rest.
  SF_INFO info{};
  SNDFILE* file = openSound(path, SFM_READ, info);
  // With no SNDFILE to ask, the null handle gives the reason of the last failed open.
  if (file == nullptr) return std::string("not a sound file libsndfile can read: ") + sf_strerror(nullptr);
  // Callers divide by the channel count and size buffers from these, so they are checked before
  // any member is set. The file is closed here because the destructor does not know it yet.
  if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
    sf_close(file);
    return "no usable sample rate, channel count or length";
  }
  file_ = file;
  rate_ = info.samplerate;
  channels_ = info.channels;
  frames_ = info.frames;
  return "";
}

std::string SoundReader::read(float* into, int64_t count) {
  if (count <= 0) return "";
  // Asking for more than remains fails before anything is read. A short read fails too, though
  // `into` may then hold part of the frames, and read_ does not advance.
  if (file_ == nullptr || count > frames_ - read_ ||
      sf_readf_float(soundOf(file_), into, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
    return "ends before the length its header gives";
  read_ += count;
  return "";
}

std::string SoundReader::readFirstChannel(float* into, int64_t count) {
  for (int64_t at = 0; at < count;) {
    // Refilled only when used up: a file of 10000 frames is fetched as 4096, 4096 and 1808.
    if (next_ == buffered_) {
      // Ahead in pieces: a render at block 1 is not a library call per sample.
      buffered_ = std::min(kChannelFrames, frames_ - read_);
      next_ = 0;
      frame_.resize(static_cast<size_t>(kChannelFrames * channels_));
      // At the end both counters are 0, so a further call comes back here and gets the same
      // answer.
      if (buffered_ <= 0) return "ends before the length its header gives";
      if (const std::string why = read(frame_.data(), buffered_); !why.empty()) return why;
    }
    const int64_t n = std::min(count - at, buffered_ - next_);
    // Steps over the other channels: in stereo, frame 5 of the buffer is sample 10.
    for (int64_t f = 0; f < n; ++f) into[at + f] = frame_[static_cast<size_t>((next_ + f) * channels_)];
    at += n;
    next_ += n;
  }
  return "";
}

std::string readSound(const std::string& path, Sound& sound) {
  SoundReader reader;
  if (const std::string why = reader.open(path); !why.empty()) return why;
  // Dividing the limit avoids overflow in frames times channels. In stereo the limit is 2^27
  // frames.
  if (reader.frames() > kMaxSamples / reader.channels()) return "longer than modhost reads whole (2^28 samples)";
  sound.rate = reader.rate();
  sound.channels = reader.channels();
  sound.samples.assign(static_cast<size_t>(reader.frames() * reader.channels()), 0.0f);
  if (const std::string why = reader.read(sound.samples.data(), reader.frames()); !why.empty()) return why;
  // Set last, so a sound that was handed in empty still has 0 frames when reading fails.
  sound.frames = reader.frames();
  return "";
}

SoundWriter::~SoundWriter() {
  // Closing may still write the header through the callbacks, so the OutputFile must outlive its
  // writer.
  if (sound_ != nullptr) sf_close(soundOf(sound_));
}

std::string SoundWriter::why() const {
  if (file_ != nullptr && !file_->error().empty()) return file_->error();
  return sf_strerror(soundOf(sound_));
}

bool needsRf64(int channels, int64_t frames) {
  // A WAV's sizes are 32-bit, its own header's bytes counted in; this leaves room for any header.
  constexpr int64_t kWavData = (int64_t{1} << 32) - 1024;
  // At 4 bytes a sample, stereo fits up to 4294966272 / 8 = 536870784 frames; one more needs RF64.
  // The test on channels also keeps the division from a zero.
  return channels > 0 && frames > kWavData / (4 * int64_t{channels});
}

namespace {
// The extensions are split at ", " by soundFormatOf(), so a new entry must keep that separator and
// use lower case.
struct FormatEntry {
  SoundFormat format;
  const char* name;
  const char* encoding;
  const char* extensions;
  int major, subtype;
};
// WAV stays first: entryOf() falls back to it for a value not in the table.
constexpr FormatEntry kFormats[] = {
    {SoundFormat::Wav, "WAV", "32-bit float", ".wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT},
    {SoundFormat::Aiff, "AIFF", "32-bit float", ".aiff, .aif", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},
    // FLAC holds integers only.
    {SoundFormat::Flac, "FLAC", "24-bit PCM", ".flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
};

const FormatEntry& entryOf(SoundFormat format) {
  for (const FormatEntry& e : kFormats)
    if (e.format == format) return e;
  return kFormats[0];
}

// A libsndfile built without a codec still knows its format's number; only
// the list of major formats it was built with tells.
bool builtWith(int major) {
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    // The format field goes in as an index into the list and comes back as the major format's
    // number.
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.format == major) return true;
  }
  return false;
}
}  // namespace

const char* name(SoundFormat format) { return entryOf(format).name; }
const char* encodingName(SoundFormat format) { return entryOf(format).encoding; }
const char* extensions(SoundFormat format) { return entryOf(format).extensions; }

std::optional<SoundFormat> soundFormatOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/take" has no extension and is a WAV.
  // "take." does have one, ".", which matches nothing.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return SoundFormat::Wav;
  std::string extension = path.substr(dot);
  // tolower is undefined for a negative char, which a UTF-8 byte may be, hence the cast to
  // unsigned first.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const FormatEntry& e : kFormats) {
    const std::string_view list = e.extensions;
    for (size_t at = 0; at < list.size();) {
      // For ".aiff, .aif" the first piece ends at 5 and the next begins at 7; without a further
      // separator the piece runs to the end. Pieces are compared whole, so ".ai" does not match.
      const size_t end = std::min(list.find(", ", at), list.size());
      if (list.substr(at, end - at) == extension) return e.format;
      at = end + 2;
    }
  }
  return std::nullopt;
}

std::vector<SoundFormat> writableFormats() {
  std::vector<SoundFormat> out;
  for (const FormatEntry& e : kFormats) {
    SF_INFO info{};
    // The check needs a plausible rate and channel count; one channel at 48000 Hz stands in for
    // any render.
    info.samplerate = 48000;
    info.channels = 1;
    info.format = e.major | e.subtype;
    if (builtWith(e.major) && sf_format_check(&info)) out.push_back(e.format);
  }
  return out;
}

std::string writableFormatsText() {
  std::string text;
  for (SoundFormat f : writableFormats())
    text += (text.empty() ? "" : ", ") + std::string(name(f)) + " (" + extensions(f) + ")";
  return text;
}

std::string SoundWriter::open(OutputFile& file, int rate, int channels, int64_t frames, SoundFormat format) {
  if (channels <= 0) return "no channels to write";
  const FormatEntry& entry = entryOf(format);
  // The header is completed at the end, back at the start of the file.
  if (!file.seek(0)) return fmt::format("a{} {} file cannot be written where modhost cannot seek (a pipe)",
                                        format == SoundFormat::Aiff ? "n" : "", entry.name);
  const bool rf64 = format == SoundFormat::Wav && needsRf64(channels, frames);
  // AIFF's sizes are 32-bit as a WAV's, and it has no 64-bit kin.
  if (format == SoundFormat::Aiff && needsRf64(channels, frames))
    return "more than an AIFF file holds (4 GiB); a .wav name writes it as RF64";
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = (rf64 ? SF_FORMAT_RF64 : entry.major) | entry.subtype;
  file_ = &file;
  SF_VIRTUAL_IO* io = rf64 ? &rf64Io : format == SoundFormat::Wav ? &wavIo : &outputIo;
  sound_ = sf_open_virtual(io, SFM_WRITE, &info, &file);
  if (sound_ == nullptr) return file.error().empty() ? sf_strerror(nullptr) : file.error();
  sf_command(soundOf(sound_), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // Without it a float beyond 1 wraps round to the other sign in an integer format.
  if (entry.subtype != SF_FORMAT_FLOAT) sf_command(soundOf(sound_), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return "";
}

std::string SoundWriter::write(const float* interleaved, int64_t frames) {
  if (sound_ == nullptr) return "the file is not open";
  if (sf_writef_float(soundOf(sound_), interleaved, static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames))
    return why();
  return "";
}

std::string SoundWriter::finish() {
  if (sound_ == nullptr) return "the file is not open";
  // Before file_->finish(): closing seeks back to complete the header and needs the file still
  // open. The pointer is then cleared so that the destructor does not close it twice.
  const int closed = sf_close(soundOf(sound_));
  sound_ = nullptr;
  if (!file_->error().empty()) return file_->error();
  // The SNDFILE is gone by now, so the text comes from the error number.
  if (closed != 0) return sf_error_number(closed);
  if (!file_->finish()) return file_->error();
  return "";
}

std::string writeFloatWav(const std::string& path, int rate, const std::vector<std::vector<float>>& channels) {
  if (channels.empty()) return "no channels to write";
  // Declared before the writer and so destroyed after it: on an early return the writer closes
  // first, then the unfinished file is discarded.
  OutputFile file;
  if (const std::string why = file.create(path); !why.empty()) return why;
  SoundWriter wav;
  // The first channel sets the length; a shorter one among the others would be read past its end.
  const size_t frames = channels.front().size();
  if (const std::string why = wav.open(file, rate, static_cast<int>(channels.size()), static_cast<int64_t>(frames));
      !why.empty())
    return why;
  std::vector<float> block;
  for (size_t at = 0; at < frames; at += static_cast<size_t>(kChannelFrames)) {
    const size_t n = std::min(static_cast<size_t>(kChannelFrames), frames - at);
    block.resize(n * channels.size());
    // Channel c of frame i lands at i * channels + c: in stereo, frame 3 fills places 6 and 7.
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < channels.size(); ++c) block[i * channels.size() + c] = channels[c][at + i];
    if (const std::string why = wav.write(block.data(), static_cast<int64_t>(n)); !why.empty()) return why;
  }
  if (const std::string why = wav.finish(); !why.empty()) return why;
  return commitOutput(file.staged());
}
