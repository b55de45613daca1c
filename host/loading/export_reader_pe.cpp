// The exports of a PE32 library, read from the file through its section
// table: where the system loader would map each RVA.
#include <vector>

#include "host/loading/byte_view.h"
#include "host/loading/export_reader.h"

namespace {

constexpr uint32_t kPeSignature = 0x00004550, kMachineI386 = 0x14C;
constexpr uint32_t kFileHeaderSize = 20, kSectionSize = 40, kDirectorySize = 40;
constexpr uint16_t kOptionalMagic32 = 0x10B;

struct Section {
  uint64_t address, size, rawOffset;
};

std::string cutShort(const std::string& what) { return "file cut short: " + what + " ends past the end of the file"; }
std::string broken(const std::string& what) { return "broken export table: " + what; }

class PeReader {
 public:
  PeReader(const uint8_t* data, size_t size) : file_(data, size) {}

  // The offset of the file header, or an explanation.
  std::string header(uint64_t& at) const {
    if (!file_.has(0, 0x40) || file_.u16(0) != 0x5A4D) return "not a PE file";
    const uint64_t pe = file_.u32(0x3C);
    if (!file_.has(pe, 4 + kFileHeaderSize)) return cutShort("the PE header");
    if (file_.u32(pe) != kPeSignature) return "not a PE file";
    at = pe + 4;
    return "";
  }

  std::string read(ExportTable& table) {
    uint64_t at = 0;
    if (std::string why = header(at); !why.empty()) return why;
    if (file_.u16(at) != kMachineI386) return "not a 32-bit x86 PE file";
    const uint64_t sections = file_.u16(at + 2), optionalSize = file_.u16(at + 16);
    const uint64_t optional = at + kFileHeaderSize;
    if (!file_.has(optional, optionalSize)) return cutShort("the optional header");
    if (optionalSize < 2 || file_.u16(optional) != kOptionalMagic32) return "not a PE32 file";
    if (std::string why = readSections(optional + optionalSize, sections); !why.empty()) return why;
    // The export directory is data directory 0, after the 96 fixed bytes.
    if (optionalSize < 96 + 8 || file_.u32(optional + 92) < 1) return "";
    const uint64_t rva = file_.u32(optional + 96), size = file_.u32(optional + 100);
    table = ExportTable{};
    table.hasOrdinals = true;
    if (rva == 0 && size == 0) return "";
    return readDirectory(rva, table);
  }

 private:
  std::string readSections(uint64_t at, uint64_t count) {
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

  // The file offset of `length` bytes at an RVA, when they lie in one section's file image.
  bool toOffset(uint64_t rva, uint64_t length, uint64_t& offset, uint64_t* end = nullptr) const {
    for (const Section& s : sections_) {
      if (rva < s.address || rva - s.address > s.size || length > s.size - (rva - s.address)) continue;
      offset = s.rawOffset + (rva - s.address);
      if (end != nullptr) *end = s.rawOffset + s.size;
      return true;
    }
    return false;
  }

  // A name must end within the section it starts in.
  bool name(uint64_t rva, std::string& out) const {
    uint64_t at = 0, end = 0;
    if (!toOffset(rva, 1, at, &end)) return false;
    const int64_t length = file_.textLength(at, end);
    if (length < 0) return false;
    out.assign(file_.text(at), static_cast<size_t>(length));
    return true;
  }

  std::string readDirectory(uint64_t rva, ExportTable& table) const {
    uint64_t dir = 0;
    if (!toOffset(rva, kDirectorySize, dir)) return broken("the export directory lies outside the file's sections");
    const uint64_t nameRva = file_.u32(dir + 12), base = file_.u32(dir + 16), functions = file_.u32(dir + 20),
                   names = file_.u32(dir + 24), functionsRva = file_.u32(dir + 28), namesRva = file_.u32(dir + 32),
                   ordinalsRva = file_.u32(dir + 36);
    if (nameRva != 0 && !name(nameRva, table.directoryName))
      return broken("the directory's name lies outside the file's sections or does not end there");
    uint64_t functionsAt = 0, namesAt = 0, ordinalsAt = 0;
    if (!toOffset(functionsRva, 4 * functions, functionsAt))
      return broken("the address table of " + std::to_string(functions) + " functions lies outside the file's sections");
    if (!toOffset(namesRva, 4 * names, namesAt) || !toOffset(ordinalsRva, 2 * names, ordinalsAt))
      return broken("the name tables of " + std::to_string(names) + " names lie outside the file's sections");
    std::vector<std::string> nameOf(functions);
    for (uint64_t n = 0; n < names; ++n) {
      const uint64_t index = file_.u16(ordinalsAt + 2 * n);
      if (index >= functions) return broken("name " + std::to_string(n) + " points past the address table");
      if (!name(file_.u32(namesAt + 4 * n), nameOf[index]))
        return broken("name " + std::to_string(n) + " lies outside the file's sections or does not end there");
    }
    for (uint64_t i = 0; i < functions; ++i) {
      const uint32_t address = file_.u32(functionsAt + 4 * i);
      if (address == 0) continue;  // an unused ordinal
      if (base + i > 0xFFFF) return broken("ordinal " + std::to_string(base + i) + " above 65535");
      table.entries.push_back({nameOf[i], static_cast<int>(base + i), address});
    }
    return "";
  }

  ByteView file_;
  std::vector<Section> sections_;
};

}  // namespace

bool isPe32(const uint8_t* data, size_t size) {
  const ByteView file(data, size);
  uint64_t at = 0;
  return PeReader(data, size).header(at).empty() && file.u16(at) == kMachineI386;
}

std::string readPeExports(const uint8_t* data, size_t size, ExportTable& table) {
  table = ExportTable{};
  table.hasOrdinals = true;
  const std::string why = PeReader(data, size).read(table);
  if (!why.empty()) table.entries.clear();
  return why;
}
