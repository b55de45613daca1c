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
    std::string line = e.toHost ? "<- " : "-> ";
    line += e.what + "(";
    for (size_t i = 0; i < e.words.size(); ++i) line += (i ? ", " : "") + formatHex(e.words[i]);
    line += ") = " + formatHex(e.result);
    if (!e.note.empty()) line += "  \"" + e.note + "\"";
    out.push_back(line);
  }
  if (total_ > entries_.size()) out.push_back("... " + formatInt(static_cast<int64_t>(total_ - entries_.size())) + " more calls");
  return out;
}
