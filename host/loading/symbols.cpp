/*
 * Turns the bytes of an ELF or PE library into a table of function symbols sorted by offset, and
 * names the symbol nearest to an offset. readAny() picks the format by its magic; readElf() and
 * readPe() prefer the file's own symbol table, then a linked debug file, then the dynamic symbols
 * or exports. The debug file comes back in through readSymbolsFromBytes(), whose depth of 1 stops
 * it from following a link of its own. nearestSymbol() depends on the sort done in readAny().
 */
#include "host/loading/symbols.h"

#include "host/loading/export_reader.h"
#include "host/loading/library_file.h"
#include "host/text/input_file.h"

#include <algorithm>
#include <cstring>
#include <cxxabi.h>
#include <cstdlib>
#include <optional>

namespace {

// Bounds-checked reads of little-endian fields from an untrusted file.
class Bytes {
 public:
  explicit Bytes(const std::string& data) : data_(data) {}
  size_t size() const { return data_.size(); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(data_.data()); }
  // Compares against what is left after `at` rather than adding the two, so a large count cannot
  // wrap round and pass.
  bool has(uint64_t at, uint64_t count) const { return at <= data_.size() && count <= data_.size() - at; }
  // Out of range reads as 0, as do the shorter reads below. Callers use has() first where a real 0
  // and a missing field must be told apart.
  uint32_t u32(uint64_t at) const { return has(at, 4) ? uint32_t(byte(at)) | uint32_t(byte(at + 1)) << 8 | uint32_t(byte(at + 2)) << 16 | uint32_t(byte(at + 3)) << 24 : 0; }
  uint16_t u16(uint64_t at) const { return has(at, 2) ? static_cast<uint16_t>(byte(at) | byte(at + 1) << 8) : 0; }
  uint8_t u8(uint64_t at) const { return has(at, 1) ? byte(at) : 0; }
  // Zero-terminated text starting at `at` and ending before `limit`; empty when it runs past.
  std::string text(uint64_t at, uint64_t limit) const {
    limit = std::min<uint64_t>(limit, data_.size());
    if (at >= limit) return "";
    const char* first = data_.data() + at;
    const void* end = std::memchr(first, 0, static_cast<size_t>(limit - at));
    return end != nullptr ? std::string(first, static_cast<const char*>(end)) : "";
  }

 private:
  uint8_t byte(uint64_t at) const { return static_cast<uint8_t>(data_[static_cast<size_t>(at)]); }
  // A reference, not a copy: the string has to outlive this object.
  const std::string& data_;
};

// A name that is not a mangled C++ name comes back unchanged. The demangler allocates its result
// with malloc, hence free(), which also accepts null.
std::string demangle(std::string name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status == 0 && plain != nullptr) name = plain;
  std::free(plain);
  return name;
}

std::optional<std::string> readFile(const std::string& path) {
  std::string bytes;
  if (!readWholeFile(path, kMaxLibraryBytes, "too large", bytes).empty()) return std::nullopt;
  return bytes;
}

// The debug file a debug link names, looked for where ./build puts it and beside the file.
SymbolTable fromDebugLink(const std::string& path, const std::string& link, int depth) {
  // The link comes from the file, so only a bare file name is accepted: either kind of separator,
  // on any platform, could lead out of the directories tried below.
  if (link.empty() || link.find('/') != std::string::npos || link.find('\\') != std::string::npos || depth > 0)
    return {};
  // Keeps the trailing separator: "lib/a.so" gives "lib/", and a bare file name gives "", so the
  // candidates are then relative.
  const std::string dir = path.substr(0, path.size() - baseName(path).size());
  for (const std::string& candidate : {dir + "debug/" + link, dir + ".debug/" + link, dir + link}) {
    // A link that names the library itself would only read the same file again.
    if (candidate == path) continue;
    if (const auto bytes = readFile(candidate)) {
      SymbolTable table = readSymbolsFromBytes(*bytes, candidate);
      // A candidate with nothing better than exports or dynamic symbols is passed over, and the
      // next one is tried.
      if (table.debug) return table;
    }
  }
  return {};
}

// ELF32, little-endian: .symtab where present, else .dynsym; FUNC symbols.
SymbolTable readElf(const Bytes& b, const std::string& path, int depth) {
  SymbolTable table;
  const uint32_t shoff = b.u32(32);
  const uint16_t shentsize = b.u16(46), shnum = b.u16(48), shstrndx = b.u16(50);
  // The fields read below lie within a 40-byte section header. With the whole table checked here,
  // sh() gets real values for every index below shnum.
  if (shentsize < 40 || !b.has(shoff, uint64_t(shnum) * shentsize)) return table;
  auto sh = [&](uint32_t i, uint32_t field) { return b.u32(shoff + uint64_t(i) * shentsize + field); };
  // A bad name-table index leaves both bounds 0, so text() returns "" for every section name and
  // no debug link is found.
  const uint64_t namesAt = shstrndx < shnum ? sh(shstrndx, 16) : 0;
  const uint64_t namesEnd = shstrndx < shnum ? namesAt + sh(shstrndx, 20) : 0;
  int symtab = -1, dynsym = -1;
  std::string link;
  for (uint32_t i = 0; i < shnum; ++i) {
    const uint32_t type = sh(i, 4);
    if (type == 2 && symtab < 0) symtab = static_cast<int>(i);   // SHT_SYMTAB
    if (type == 11 && dynsym < 0) dynsym = static_cast<int>(i);  // SHT_DYNSYM
    if (b.text(namesAt + sh(i, 0), namesEnd) == ".gnu_debuglink") link = b.text(sh(i, 16), uint64_t(sh(i, 16)) + sh(i, 20));
  }
  // The link matters only without a .symtab. If it leads to no debug symbols, the dynamic symbols
  // are used below.
  if (symtab < 0 && !link.empty()) {
    SymbolTable linked = fromDebugLink(path, link, depth);
    if (linked.debug) return linked;
  }
  const int chosen = symtab >= 0 ? symtab : dynsym;
  if (chosen < 0) return table;
  table.debug = symtab >= 0;
  const uint64_t at = sh(chosen, 16), size = sh(chosen, 20), strings = sh(chosen, 24);
  // `strings` is an index into the section table and comes from the file, so it is checked before
  // sh() uses it.
  if (strings >= shnum || !b.has(at, size)) return table;
  const uint64_t stringsAt = sh(static_cast<uint32_t>(strings), 16);
  const uint64_t stringsEnd = stringsAt + sh(static_cast<uint32_t>(strings), 20);
  // Symbols are 16 bytes each; a shorter remainder at the end is ignored.
  for (uint64_t s = at; s + 16 <= at + size; s += 16) {
    const uint8_t info = b.u8(s + 12);
    const uint16_t section = b.u16(s + 14);
    if ((info & 0xF) != 2 || section == 0) continue;  // STT_FUNC, defined
    const std::string name = b.text(stringsAt + b.u32(s), stringsEnd);
    if (!name.empty()) table.symbols.push_back({demangle(name), b.u32(s + 4), b.u32(s + 8)});
  }
  return table;
}

// PE32: the COFF symbol table where present (function symbols), else the exports.
SymbolTable readPe(const Bytes& b, const std::string& path, int depth) {
  SymbolTable table;
  const uint32_t pe = b.u32(0x3C);
  if (b.u32(pe) != 0x00004550) return table;  // "PE\0\0"
  const uint64_t file = uint64_t(pe) + 4;
  const uint16_t sections = b.u16(file + 2);
  const uint32_t symbolsAt = b.u32(file + 8), symbolCount = b.u32(file + 12);
  const uint16_t optionalSize = b.u16(file + 16);
  const uint64_t optional = file + 20, sectionTable = optional + optionalSize;
  if (b.u16(optional) != 0x10B || !b.has(sectionTable, uint64_t(sections) * 40)) return table;  // PE32 only
  // The string table directly follows the symbols, 18 bytes each. It begins with its own size,
  // which counts those 4 bytes, so name offsets are added to its start as they are. A stringEnd of
  // 0 means there is none.
  const uint64_t stringTable = uint64_t(symbolsAt) + uint64_t(symbolCount) * 18;
  const uint64_t stringEnd = symbolsAt != 0 && b.has(stringTable, 4) ? stringTable + b.u32(stringTable) : 0;
  auto sectionName = [&](uint16_t i) {
    const uint64_t at = sectionTable + uint64_t(i) * 40;
    std::string raw;
    for (int k = 0; k < 8 && b.u8(at + k) != 0; ++k) raw += static_cast<char>(b.u8(at + k));
    // A section name longer than 8 bytes is stored as a slash and a decimal offset into the string
    // table. ".gnu_debuglink" has 14 characters, so it may stand as "/4", read 4 bytes into that
    // table.
    if (raw.size() > 1 && raw[0] == '/' && stringEnd != 0)
      return b.text(stringTable + std::strtoul(raw.c_str() + 1, nullptr, 10), stringEnd);
    return raw;
  };
  std::string link;
  for (uint16_t i = 0; i < sections; ++i)
    if (sectionName(i) == ".gnu_debuglink") {
      const uint64_t at = sectionTable + uint64_t(i) * 40;
      const uint64_t raw = b.u32(at + 20);
      link = b.text(raw, raw + b.u32(at + 16));
    }
  if (symbolsAt != 0 && symbolCount > 0 && b.has(symbolsAt, uint64_t(symbolCount) * 18)) {
    // Byte 17 counts the auxiliary records after a symbol. They have another layout and must be
    // stepped over: with 2 of them, i moves on by 3.
    for (uint64_t i = 0; i < symbolCount; i += 1 + b.u8(symbolsAt + i * 18 + 17)) {
      const uint64_t s = symbolsAt + i * 18;
      const int16_t section = static_cast<int16_t>(b.u16(s + 12));
      const uint16_t type = b.u16(s + 14);
      const uint8_t storage = b.u8(s + 16);
      // Keeps functions defined in a section, external (2) or static (3). The bounds on `section`
      // also keep the header lookup below within the section table.
      if (section <= 0 || section > sections || (type >> 4) != 2 || (storage != 2 && storage != 3)) continue;
      std::string name;
      // Four zero bytes mean that the name is in the string table, at the offset in the next four.
      // Otherwise it stands here, and has no terminator when it fills all 8 bytes.
      if (b.u32(s) == 0) {
        if (stringEnd != 0) name = b.text(stringTable + b.u32(s + 4), stringEnd);
      } else {
        for (int k = 0; k < 8 && b.u8(s + k) != 0; ++k) name += static_cast<char>(b.u8(s + k));
      }
      // i686 Windows decorates C and C++ names with one leading underscore.
      if (!name.empty() && name[0] == '_') name.erase(0, 1);
      // A COFF value counts from its section's start, so the section's RVA is added: 0x234 in a
      // section at 0x1000 becomes 0x1234.
      const uint32_t base = b.u32(sectionTable + uint64_t(section - 1) * 40 + 12);
      // The underscore has to be gone by now: "__Z3foov" becomes "_Z3foov", which the demangler
      // knows. The size is 0 because none is read here.
      if (!name.empty()) table.symbols.push_back({demangle(name), base + b.u32(s + 8), 0});
    }
    // A symbol table without usable functions does not count, and the search goes on to the debug
    // link and the exports.
    if (!table.symbols.empty()) {
      table.debug = true;
      return table;
    }
  }
  if (!link.empty()) {
    SymbolTable linked = fromDebugLink(path, link, depth);
    if (linked.debug) return linked;
  }
  // The exports, as the checks read them.
  ExportTable exports;
  // On a refusal the table is returned empty. With exports, `debug` stays false, which is how
  // fromDebugLink() tells them from real symbols.
  if (!readPeExports(b.data(), b.size(), exports).empty()) return table;
  for (const ExportEntry& e : exports.entries)
    if (!e.name.empty()) table.symbols.push_back({e.name, e.address, 0});
  return table;
}

SymbolTable readAny(const std::string& bytes, const std::string& path, int depth) {
  const Bytes b(bytes);
  SymbolTable table;
  if (b.u32(0) == 0x464C457F && b.u8(4) == 1 && b.u8(5) == 1)  // ELF, 32-bit, little-endian
    table = readElf(b, path, depth);
  else if (b.u16(0) == 0x5A4D)  // "MZ"
    table = readPe(b, path, depth);
  // nearestSymbol() does a binary search on this order. Symbols at the same offset end up in no
  // particular order.
  std::sort(table.symbols.begin(), table.symbols.end(),
            [](const Symbol& x, const Symbol& y) { return x.offset < y.offset; });
  return table;
}

}  // namespace

SymbolTable readSymbolsFromBytes(const std::string& bytes, const std::string& path) { return readAny(bytes, path, 1); }

SymbolTable readSymbols(const std::string& path) {
  const auto bytes = readFile(path);
  return bytes ? readAny(*bytes, path, 0) : SymbolTable{};
}

std::string nearestSymbol(const SymbolTable& table, uint32_t offset) {
  // Finds the first symbol above the offset, so the candidates are those just before it. With a
  // symbol at 0x100 of size 0x20, offset 0x110 gives its name and "+0x10", while 0x150 gives "".
  auto after = std::upper_bound(table.symbols.begin(), table.symbols.end(), offset,
                                [](uint32_t o, const Symbol& s) { return o < s.offset; });
  if (after == table.symbols.begin()) return "";
  // Of several symbols at one address (aliases), the one that covers the offset.
  for (auto it = after; it != table.symbols.begin();) {
    --it;
    // Only symbols at the nearest address are tried; one that starts lower is not used even if its
    // size reaches the offset.
    if (it->offset != std::prev(after)->offset) break;
    if (it->size == 0 || offset - it->offset < it->size)
      return offset == it->offset ? it->name : it->name + "+" + hexOffset(offset - it->offset);
  }
  return "";
}

std::string hexOffset(uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // The body runs once before the test, so 0 becomes "0x0" rather than a bare "0x".
  do {
    digits.insert(digits.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return "0x" + digits;
}

// A path that ends in a separator gives "". A backslash separates only on Windows; elsewhere it
// can be part of a file name.
std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of(
#if defined(_WIN32)
      "/\\"
#else
      "/"
#endif
  );
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
