#include <fmt/format.h>

#include "host/calling/transcript.h"

#include "host/text/format.h"

size_t Transcript::add(TranscriptEntry entry) {
  ++total_;
  if (entries_.size() >= limit_) return static_cast<size_t>(-1);
  entries_.push_back(std::move(entry));
  return entries_.size() - 1;
}

void Transcript::setResult(size_t at, uint32_t result) {
  if (at < entries_.size()) entries_[at].result = result;
}

std::vector<std::string> Transcript::lines() const {
  std::vector<std::string> out;
  for (const TranscriptEntry& e : entries_) {
    std::string words;
    for (size_t i = 0; i < e.words.size(); ++i) words += fmt::format("{}{}", i ? ", " : "", Hex{e.words[i]});
    std::string line = fmt::format("{} {}({}) = {}", e.toHost ? "<-" : "->", e.what, words, Hex{e.result});
    if (!e.note.empty()) line += fmt::format("  \"{}\"", e.note);
    out.push_back(line);
  }
  if (total_ > entries_.size()) out.push_back(fmt::format("... {} more calls", total_ - entries_.size()));
  return out;
}
