/*
 * Reads and writes the demo's files through the host's sound and output helpers, turning their
 * error texts into one stderr line and a bool.
 */
#include "demo/demo_files.h"

#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>

#include "host/media/output_file.h"
#include "host/media/sound_file.h"

// On failure samples and rate keep their old contents; on success samples is replaced.
bool readFirstChannel(const std::string& path, std::vector<float>& samples, int& rate) {
  Sound sound;
  if (const std::string why = readSound(path, sound); !why.empty()) {
    std::fprintf(stderr, "measure: %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  samples.clear();
  for (int64_t i = 0; i < sound.frames; ++i) samples.push_back(sound.at(i, 0));
  rate = sound.rate;
  return true;
}

// Appends to values without clearing it, so rows read before a bad one remain there when this
// answers false.
bool readPublishedValues(const std::string& path, std::vector<std::pair<double, double>>& values) {
  std::ifstream csv(path);
  std::string line;
  if (!csv || !std::getline(csv, line) || line != "sample,pin,value") {
    std::fprintf(stderr, "measure: %s: not the values a render published\n", path.c_str());
    return false;
  }
  while (std::getline(csv, line)) {
    std::istringstream fields(line);
    // The decimal point must be read as a dot whatever the global locale is.
    fields.imbue(std::locale::classic());
    double sample = 0, value = 0;
    std::string pin;
    // The pin is read only to get past it to the value.
    if (!(fields >> sample) || fields.get() != ',' || !std::getline(fields, pin, ',') || !(fields >> value)) {
      std::fprintf(stderr, "measure: %s: cannot read the row '%s'\n", path.c_str(), line.c_str());
      return false;
    }
    values.push_back({sample, value});
  }
  return true;
}

bool writeText(const std::string& path, const std::string& text) {
  OutputFile file;
  std::string why = file.create(path);
  // An empty why means every step so far succeeded: finish runs only after a whole write, and the
  // commit only after both.
  if (why.empty() && !(file.write(text.data(), text.size()) && file.finish())) why = file.error();
  if (why.empty()) why = commitOutput(file.staged());
  if (why.empty()) return true;
  std::fprintf(stderr, "measure: cannot write %s: %s\n", path.c_str(), why.c_str());
  return false;
}
