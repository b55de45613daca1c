// The other half of the render tests: writes the sound files modhost renders
// and checks what it wrote against the module's own expectations.
//   render_check inputs DIR              the input files
//   render_check rows OUT.wav            the curve rows, one per sample, bit for bit
//   render_check plain IN OUT CURVE SQUEEZE  the plain curve over IN at fixed controls
//   render_check held OUT.wav FROM TO   samples FROM ... TO - 1 hold sample FROM - 1, which is not 0
//   render_check format FILE            prints the sound file's format: WAV, AIFF, FLAC or another
//   render_check writable               prints the formats this build's modhost writes, as it lists them
//   render_check peak PROGRAM ARGS...    runs PROGRAM; prints its peak resident size in KiB
#include <sndfile.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/media/sound_file.h"
#include "modules/warpel/transfer_curve.h"
#include "tests/warpel/curve_rows.h"

namespace {
uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "render_check: %s\n", text.c_str());
  return 1;
}

bool write(const std::string& path, int rate, const std::vector<float>& samples) {
  const std::string why = writeFloatWav(path, rate, {samples});
  if (!why.empty()) std::fprintf(stderr, "render_check: %s: %s\n", path.c_str(), why.c_str());
  return why.empty();
}

SNDFILE* createMono(const std::string& path, int format) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = format;
  return sf_open(path.c_str(), SFM_WRITE, &info);
}

// 24-bit PCM, so that the render reads through libsndfile's conversion to float.
bool writePcm24(const std::string& path, const std::vector<float>& samples) {
  SNDFILE* file = createMono(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  if (file == nullptr) return false;
  const bool ok = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size())) ==
                  static_cast<sf_count_t>(samples.size());
  return sf_close(file) == 0 && ok;
}

// A FLAC file cut to two thirds: its header promises more than it holds, which
// shows only once the render reads that far. Where libsndfile has no FLAC
// (the win32 build) there is none.
bool writeCutFlac(const std::string& path, const std::vector<float>& samples) {
  SNDFILE* file = createMono(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  if (file == nullptr) {
    std::remove(path.c_str());  // libsndfile may have left it, empty
    return true;
  }
  const auto n = static_cast<sf_count_t>(samples.size());
  const bool ok = sf_writef_float(file, samples.data(), n) == n;
  if (sf_close(file) != 0 || !ok) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<char> bytes(1 << 20);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const size_t kept = bytes.size() * 2 / 3;
  const bool written = std::fwrite(bytes.data(), 1, kept, f) == kept;
  return std::fclose(f) == 0 && written;
}

int inputs(const std::string& dir) {
  std::vector<float> in, curve, squeeze;
  for (const CurveRow& row : kCurveRows) {
    in.push_back(row.input);
    curve.push_back(row.curve);
    squeeze.push_back(row.squeeze);
  }
  // An odd length, past the reference points on both sides.
  std::vector<float> noise;
  uint32_t state = 12345;
  for (int i = 0; i < 10007; ++i) {
    state = state * 1664525u + 1013904223u;
    noise.push_back(static_cast<float>(static_cast<double>(state >> 8) / 8388608.0 - 1.0) * 0.8f);
  }
  noise[17] = 0.0f;
  noise[18] = -0.0f;
  // Four blocks of 256 for Sondrel: 0.1, 0.1, 0.2, 0.2.
  std::vector<float> steps(1024, 0.1f);
  for (size_t i = 512; i < steps.size(); ++i) steps[i] = 0.2f;
  const std::vector<float> nan(300, kNaN);
  const bool ok = write(dir + "/rows_input.wav", 48000, in) && write(dir + "/rows_curve.wav", 48000, curve) &&
                  write(dir + "/rows_squeeze.wav", 48000, squeeze) && writePcm24(dir + "/noise24.wav", noise) &&
                  write(dir + "/steps.wav", 1280, steps) && write(dir + "/nan.wav", 48000, nan) &&
                  write(dir + "/at44100.wav", 44100, steps) && writeCutFlac(dir + "/cut.flac", noise);
  // Not a sound file, whatever its name says.
  if (std::FILE* f = std::fopen((dir + "/text.wav").c_str(), "wb")) {
    std::fputs("RIFF? no: plain text\n", f);
    std::fclose(f);
  }
  return ok ? 0 : 1;
}

bool readMono(const std::string& path, Sound& sound) {
  const std::string why = readSound(path, sound);
  if (!why.empty()) {
    std::fprintf(stderr, "render_check: %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  if (sound.channels != 1) {
    std::fprintf(stderr, "render_check: %s: %d channels, expected 1\n", path.c_str(), sound.channels);
    return false;
  }
  return true;
}

int rows(const std::string& path) {
  Sound out;
  if (!readMono(path, out)) return 1;
  const size_t n = sizeof kCurveRows / sizeof kCurveRows[0];
  if (out.frames != static_cast<int64_t>(n)) return fail(path + ": " + std::to_string(out.frames) + " samples, expected " + std::to_string(n));
  int bad = 0;
  for (size_t i = 0; i < n; ++i) {
    const CurveRow& row = kCurveRows[i];
    const float got = out.samples[i];
    const bool same = row.expected == kAnyNaN ? std::isnan(got) : bitsOf(got) == row.expected;
    if (!same && bad++ < 5)
      std::fprintf(stderr, "render_check: sample %zu (%s): got 0x%08X, expected 0x%08X\n", i, row.shows,
                   static_cast<unsigned>(bitsOf(got)), static_cast<unsigned>(row.expected));
  }
  return bad == 0 ? 0 : 1;
}

int plain(const std::string& inPath, const std::string& outPath, float curveValue, float squeezeValue) {
  Sound in, out;
  if (!readMono(inPath, in) || !readMono(outPath, out)) return 1;
  if (out.frames != in.frames) return fail(outPath + ": " + std::to_string(out.frames) + " samples, expected " + std::to_string(in.frames));
  // The module's own plain curve, the definition every kernel must match, over the whole file at once.
  std::vector<float> expected(in.samples.size());
  plainCurve(curveControls(curveValue, squeezeValue), in.samples.data(), expected.data(),
             static_cast<int32_t>(in.samples.size()));
  int bad = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    if (bitsOf(out.samples[i]) != bitsOf(expected[i]) && bad++ < 5)
      std::fprintf(stderr, "render_check: sample %zu of input %.9g: got %.9g, the plain curve gives %.9g\n", i,
                   in.samples[i], out.samples[i], expected[i]);
  return bad == 0 ? 0 : 1;
}

int held(const std::string& path, long from, long to) {
  Sound out;
  if (!readMono(path, out)) return 1;
  if (from < 1 || to <= from || to > out.frames) return fail(path + ": no samples " + std::to_string(from) + " to " + std::to_string(to));
  const float last = out.samples[static_cast<size_t>(from - 1)];
  // A held 0 is no hold: silence would pass for it.
  if (last == 0.0f) return fail(path + ": sample " + std::to_string(from - 1) + " is 0");
  for (long i = from; i < to; ++i)
    if (bitsOf(out.samples[static_cast<size_t>(i)]) != bitsOf(last)) {
      std::fprintf(stderr, "render_check: %s: sample %ld is %.9g, not the held %.9g\n", path.c_str(), i,
                   out.samples[static_cast<size_t>(i)], last);
      return 1;
    }
  return 0;
}

int format(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return fail(path + ": " + sf_strerror(nullptr));
  sf_close(file);
  switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV: std::puts("WAV"); break;
    case SF_FORMAT_AIFF: std::puts("AIFF"); break;
    case SF_FORMAT_FLAC: std::puts("FLAC"); break;
    default: std::printf("0x%X\n", static_cast<unsigned>(info.format & SF_FORMAT_TYPEMASK));
  }
  return 0;
}

#if !defined(_WIN32)
// A child's peak size counts what its process held before exec too, so the
// one that measures must be small: this program, not a script.
int peak(char** argv) {
  const pid_t child = fork();
  if (child < 0) return fail("cannot fork");
  if (child == 0) {
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return fail("cannot wait");
  std::printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 2 && a[0] == "inputs") return inputs(a[1]);
  if (a.size() == 2 && a[0] == "rows") return rows(a[1]);
#if !defined(_WIN32)
  if (a.size() >= 2 && a[0] == "peak") return peak(argv + 2);
#endif
  if (a.size() == 4 && a[0] == "held") return held(a[1], std::atol(a[2].c_str()), std::atol(a[3].c_str()));
  if (a.size() == 2 && a[0] == "format") return format(a[1]);
  if (a.size() == 1 && a[0] == "writable") return std::puts(writableFormatsText().c_str()) < 0;
  if (a.size() == 5 && a[0] == "plain") return plain(a[1], a[2], std::strtof(a[3].c_str(), nullptr), std::strtof(a[4].c_str(), nullptr));
  return fail("usage: inputs DIR | rows OUT.wav | plain IN.wav OUT.wav CURVE SQUEEZE | held OUT.wav FROM TO | format FILE | writable");
}
