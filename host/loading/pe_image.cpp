/*
 * Checks a PE file step by step, from the DOS header through the PE and optional headers to the
 * section table, and then answers lookups from what it kept. read() has to succeed before
 * directory() and toOffset() are of use, because it fills the fields they search; before that both
 * return false. isI386() needs no read(), since it goes through header() alone.
 */
#include "host/loading/pe_image.h"

namespace {
constexpr uint32_t kPeSignature = 0x00004550, kMachineI386 = 0x14C;
constexpr uint32_t kFileHeaderSize = 20, kSectionSize = 40;
constexpr uint16_t kOptionalMagic32 = 0x10B;
// The data directories follow the optional header's 96 fixed bytes, 8 bytes each.
constexpr uint64_t kDirectoriesAt = 96, kDirectoryEntrySize = 8, kDirectoryCountAt = 92;
}  // namespace

// On success `at` is the file header, just past the signature, and its 20 bytes are known to lie
// in the file, so callers read its fields without another check.
std::string PeImage::header(uint64_t& at) const {
  if (!file_.has(0, 0x40) || file_.u16(0) != 0x5A4D) return "not a PE file";
  const uint64_t pe = file_.u32(0x3C);
  if (!file_.has(pe, 4 + kFileHeaderSize)) return cutShort("the PE header");
  if (file_.u32(pe) != kPeSignature) return "not a PE file";
  at = pe + 4;
  return "";
}

bool PeImage::isI386() const {
  uint64_t at = 0;
  return header(at).empty() && file_.u16(at) == kMachineI386;
}

std::string PeImage::read() {
  uint64_t at = 0;
  if (std::string why = header(at); !why.empty()) return why;
  if (file_.u16(at) != kMachineI386) return "not a 32-bit x86 PE file";
  const uint64_t sections = file_.u16(at + 2), optionalSize = file_.u16(at + 16), optional = at + kFileHeaderSize;
  if (!file_.has(optional, optionalSize)) return cutShort("the optional header");
  // The size test comes first so that the magic is read only when the optional header really holds
  // it.
  if (optionalSize < 2 || file_.u16(optional) != kOptionalMagic32) return "not a PE32 file";
  optional_ = optional;
  optionalSize_ = optionalSize;
  return readSections(optional + optionalSize, sections);
}

std::string PeImage::readSections(uint64_t at, uint64_t count) {
  if (!file_.has(at, count * kSectionSize)) return cutShort("the section table");
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t p = at + i * kSectionSize;
    const uint64_t virtualSize = file_.u32(p + 8), address = file_.u32(p + 12), rawSize = file_.u32(p + 16),
                   rawOffset = file_.u32(p + 20);
    if (rawSize == 0) continue;  // nothing of it in the file (uninitialised data)
    if (!file_.has(rawOffset, rawSize)) return cutShort("section " + std::to_string(i));
    // Bytes past the virtual size are not mapped.
    sections_.push_back({address, virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize, rawOffset});
  }
  return "";
}

bool PeImage::directory(uint32_t index, uint64_t& rva, uint64_t& size) const {
  const uint64_t at = kDirectoriesAt + kDirectoryEntrySize * index;
  // An entry starts at 96 or later, so the size test also covers the count at 92. Index 2 gives
  // `at` = 112: the header must have 120 bytes and the count must be at least 3.
  if (optionalSize_ < at + kDirectoryEntrySize || file_.u32(optional_ + kDirectoryCountAt) <= index) return false;
  rva = file_.u32(optional_ + at);
  size = file_.u32(optional_ + at + 4);
  return true;
}

bool PeImage::toOffset(uint64_t rva, uint64_t length, uint64_t& offset, uint64_t* end) const {
  for (const Section& s : sections_) {
    // Subtracting only after the comparison keeps a huge RVA or length from wrapping round. With a
    // section at 0x1000 of size 0x200 and raw offset 0x400, RVA 0x1010 maps to 0x410 for lengths
    // up to 0x1F0.
    if (rva < s.address || rva - s.address > s.size || length > s.size - (rva - s.address)) continue;
    offset = s.rawOffset + (rva - s.address);
    if (end != nullptr) *end = s.rawOffset + s.size;
    return true;
  }
  return false;
}
