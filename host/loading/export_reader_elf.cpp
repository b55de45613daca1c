// The exports of a 32-bit ELF shared object, read the way the dynamic loader
// reads them: from the dynamic segment, not from section headers, which the
// loader never uses and a damaged file may carry.
#include <algorithm>
#include <vector>

#include "host/loading/byte_view.h"
#include "host/loading/export_reader.h"

namespace {

// ELF constants, spelled out: the reader builds where <elf.h> does not exist.
constexpr uint32_t kHeaderSize = 52, kProgramHeaderSize = 32, kSymbolSize = 16, kDynamicSize = 8;
// Program header types; entries of other types are skipped.
constexpr uint32_t kLoad = 1, kDynamic = 2;
// Tags of dynamic entries. kNull ends the list, and tags not named here are passed over.
constexpr uint32_t kNull = 0, kHash = 4, kStrtab = 5, kSymtab = 6, kStrsz = 10, kSyment = 11,
                   kGnuHash = 0x6FFFFEF5;
// Symbols beyond any real library's count: a hash table claiming more is broken.
constexpr uint64_t kMaxSymbols = 1u << 24;

// The size is the one held in the file, not the one in memory: a zero-filled tail such as .bss has
// no bytes to read here.
struct Segment {
  uint64_t offset, address, fileSize;
};


// Works in stages that must keep their order: segments give the address mapping, the dynamic
// entries give the table addresses, a hash table gives the symbol count, and only then can the
// symbols be read. The first stage to fail ends the read with its phrase.
class ElfReader {
 public:
  ElfReader(const uint8_t* data, size_t size) : file_(data, size) {}

  std::string read(ExportTable& table) {
    // This one range test also covers the fixed header fields read below and in readSegments.
    if (!file_.has(0, kHeaderSize) || file_.u32(0) != 0x464C457F) return "not an ELF file";
    if (file_.u8(4) != 1) return "not a 32-bit ELF file";
    if (file_.u8(5) != 1) return "not a little-endian ELF file";
    if (std::string why = readSegments(); !why.empty()) return why;
    if (std::string why = readDynamic(); !why.empty()) return why;
    uint64_t count = 0;
    if (std::string why = symbolCount(count); !why.empty()) return why;
    return readSymbols(count, table);
  }

 private:
  std::string readSegments() {
    // Held in 64 bits, so the product of two 16-bit fields cannot wrap. The entry size is used as
    // the stride, so entries longer than 32 bytes are accepted and their extra bytes ignored.
    const uint64_t at = file_.u32(28), entrySize = file_.u16(42), count = file_.u16(44);
    if (entrySize < kProgramHeaderSize) return brokenExportTable("program header entries of " + std::to_string(entrySize) + " bytes");
    if (!file_.has(at, entrySize * count)) return cutShort("the program header table");
    bool haveDynamic = false;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t p = at + i * entrySize;
      const uint32_t type = file_.u32(p);
      const Segment s{file_.u32(p + 4), file_.u32(p + 8), file_.u32(p + 16)};
      if (type != kLoad && type != kDynamic) continue;
      // Later reads rely on this test: once an address maps into a segment, its bytes are known to
      // be in the file.
      if (!file_.has(s.offset, s.fileSize)) return cutShort("segment " + std::to_string(i));
      if (type == kLoad) loads_.push_back(s);
      // The first dynamic segment wins; further ones are range-checked but not used.
      if (type == kDynamic && !haveDynamic) {
        dynamic_ = s;
        haveDynamic = true;
      }
    }
    return haveDynamic ? "" : brokenExportTable("no dynamic segment");
  }

  std::string readDynamic() {
    bool ended = false;
    // Steps through whole 8-byte entries, so a shorter remainder at the end is not read and cannot
    // count as the end marker.
    for (uint64_t at = dynamic_.offset; at + kDynamicSize <= dynamic_.offset + dynamic_.fileSize; at += kDynamicSize) {
      const uint32_t tag = file_.u32(at), value = file_.u32(at + 4);
      if (tag == kNull) {
        ended = true;
        break;
      }
      // Entries may come in any order, so values are only collected here and judged after the
      // loop. A repeated tag overwrites the earlier value.
      switch (tag) {
        case kSymtab: symtab_ = value; haveSymtab_ = true; break;
        case kStrtab: strtab_ = value; haveStrtab_ = true; break;
        case kStrsz: strsz_ = value; haveStrsz_ = true; break;
        case kSyment: syment_ = value; break;
        case kHash: hash_ = value; haveHash_ = true; break;
        case kGnuHash: gnuHash_ = value; haveGnuHash_ = true; break;
        default: break;
      }
    }
    if (!ended) return brokenExportTable("the dynamic segment has no end marker");
    if (!haveSymtab_) return brokenExportTable("no symbol table (DT_SYMTAB)");
    if (!haveStrtab_ || !haveStrsz_) return brokenExportTable("no string table (DT_STRTAB, DT_STRSZ)");
    if (syment_ != kSymbolSize) return brokenExportTable("symbol entries of " + std::to_string(syment_) + " bytes");
    if (!haveHash_ && !haveGnuHash_) return brokenExportTable("no hash table (DT_HASH or DT_GNU_HASH) to count the symbols");
    // Needs both the address and the size of the table, hence after the loop. readSymbols relies
    // on the whole table lying in one segment.
    if (!toOffset(strtab_, strsz_, strtabOffset_)) return brokenExportTable("the string table lies outside the loaded segments");
    return "";
  }

  // The file offset of `length` bytes at a loaded address, when they lie in one segment's file image.
  bool toOffset(uint64_t address, uint64_t length, uint64_t& offset) const {
    for (const Segment& s : loads_) {
      // Each subtraction follows the test that keeps it from going below zero. With a segment at
      // address 0x2000, offset 0x1000 and file size 0x500, address 0x2100 for 4 bytes gives offset
      // 0x1100, while 0x24FE for 4 bytes is refused because only 2 bytes remain.
      if (address < s.address || address - s.address > s.fileSize || length > s.fileSize - (address - s.address))
        continue;
      offset = s.offset + (address - s.address);
      return true;
    }
    return false;
  }
  bool word(uint64_t address, uint32_t& value) const {
    uint64_t at = 0;
    if (!toOffset(address, 4, at)) return false;
    value = file_.u32(at);
    return true;
  }

  std::string symbolCount(uint64_t& count) const {
    // The dynamic segment gives no symbol count, so it comes from a hash table. DT_HASH is
    // preferred because its second word, the chain count, equals the number of symbols.
    if (haveHash_) {
      uint32_t chains = 0;
      if (!word(hash_ + 4ull, chains)) return brokenExportTable("the hash table lies outside the loaded segments");
      count = chains;
    } else if (std::string why = gnuSymbolCount(count); !why.empty()) {
      return why;
    }
    // Applies to the count from either hash table, before it is used to size the symbol table.
    if (count > kMaxSymbols) return brokenExportTable(std::to_string(count) + " symbols");
    return "";
  }

  // The GNU hash table counts only the hashed symbols: the highest symbol any
  // bucket or chain reaches, plus one; the symbols below symoffset are unhashed.
  std::string gnuSymbolCount(uint64_t& count) const {
    const std::string outside = brokenExportTable("the GNU hash table lies outside the loaded segments");
    uint32_t buckets = 0, symoffset = 0, bloomWords = 0;
    if (!word(gnuHash_, buckets) || !word(gnuHash_ + 4ull, symoffset) || !word(gnuHash_ + 8ull, bloomWords))
      return outside;
    // The header is four words, followed by the bloom filter, whose words are 4 bytes in a 32-bit
    // file, then the buckets. With 2 bloom words the buckets start 24 bytes in.
    const uint64_t bucketsAt = gnuHash_ + 16ull + 4ull * bloomWords;
    uint64_t at = 0;
    if (!toOffset(bucketsAt, 4ull * buckets, at)) return outside;
    uint64_t last = 0;
    bool any = false;
    for (uint64_t b = 0; b < buckets; ++b) {
      const uint32_t first = file_.u32(at + 4 * b);
      // A zero marks an empty bucket.
      if (first == 0) continue;
      // Also keeps symbol - symoffset below from wrapping.
      if (first < symoffset) return brokenExportTable("a GNU hash bucket names an unhashed symbol");
      last = std::max<uint64_t>(last, first);
      any = true;
    }
    if (!any) {
      // Nothing is hashed, so only the symbols below symoffset are known.
      count = symoffset;
      return "";
    }
    // Walk the last chain to its end marker (bit 0).
    const uint64_t chainsAt = bucketsAt + 4ull * buckets;
    // Chain words run parallel to the symbols from symoffset on. With symoffset 5 and a highest
    // bucket start of 9, the walk begins at chain word 4; if symbol 11 is the first with bit 0
    // set, the count is 12.
    for (uint64_t symbol = last;; ++symbol) {
      if (symbol - symoffset > kMaxSymbols) return brokenExportTable("a GNU hash chain without an end");
      uint32_t value = 0;
      if (!word(chainsAt + 4ull * (symbol - symoffset), value)) return outside;
      if (value & 1) {
        count = symbol + 1;
        return "";
      }
    }
  }

  std::string readSymbols(uint64_t count, ExportTable& table) const {
    uint64_t at = 0;
    // Tested for the whole table at once, so the loop can read entries without further tests.
    if (!toOffset(symtab_, count * kSymbolSize, at))
      return brokenExportTable("the symbol table of " + std::to_string(count) + " symbols lies outside the loaded segments");
    std::vector<ExportEntry> entries;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t p = at + i * kSymbolSize;
      const uint32_t name = file_.u32(p);
      const uint8_t info = file_.u8(p + 12), other = file_.u8(p + 13);
      const uint16_t section = file_.u16(p + 14);
      // Checked for every symbol, including those filtered out below, so one bad name refuses the
      // whole file.
      if (name >= strsz_) return brokenExportTable("symbol " + std::to_string(i) + " has its name outside the string table");
      const int64_t length = file_.textLength(strtabOffset_ + name, strtabOffset_ + strsz_);
      if (length < 0) return brokenExportTable("the name of symbol " + std::to_string(i) + " does not end within the string table");
      // Binding and type share a byte: 0x12 is binding 1, type 2, a global function.
      const int binding = info >> 4, type = info & 0xF, visibility = other & 3;
      constexpr int kGlobal = 1, kWeak = 2, kNoType = 0, kObject = 1, kFunction = 2, kIndirect = 10;
      // Section 0 marks a symbol the library imports rather than defines. Local symbols and those
      // without default visibility cannot be linked to from outside.
      if (section == 0 || (binding != kGlobal && binding != kWeak) || visibility != 0) continue;
      if (type != kFunction && type != kObject && type != kIndirect && type != kNoType) continue;
      entries.push_back({std::string(file_.text(strtabOffset_ + name), static_cast<size_t>(length)), 0, file_.u32(p + 4)});
    }
    // The caller's table is filled only once every symbol has passed, so a failure midway leaves
    // no partial list.
    table = ExportTable{};
    table.entries = std::move(entries);
    return "";
  }

  ByteView file_;
  std::vector<Segment> loads_;
  Segment dynamic_{};
  // syment_ starts at the standard size, so a file without DT_SYMENT passes the check in
  // readDynamic.
  uint64_t symtab_ = 0, strtab_ = 0, strsz_ = 0, syment_ = kSymbolSize, hash_ = 0, gnuHash_ = 0;
  bool haveSymtab_ = false, haveStrtab_ = false, haveStrsz_ = false, haveHash_ = false, haveGnuHash_ = false;
  uint64_t strtabOffset_ = 0;
};

}  // namespace

// Goes by the leading magic bytes alone; the rest of the file is left to the readers. A file too
// short for a magic number is Other.
FileFormat fileFormat(const uint8_t* data, size_t size) {
  const ByteView file(data, size);
  if (file.has(0, 4) && file.u32(0) == 0x464C457F) return FileFormat::Elf;
  if (file.has(0, 2) && file.u16(0) == 0x5A4D) return FileFormat::Pe;
  return FileFormat::Other;
}

std::string readElfExports(const uint8_t* data, size_t size, ExportTable& table) {
  // Cleared first, so a failed read does not leave the caller with entries from an earlier file.
  table = ExportTable{};
  return ElfReader(data, size).read(table);
}
