// Writes damaged copies of a library, one per kind of damage a file can
// carry, and lists each with what modhost must make of it:
//   library_damage LIBRARY OUTDIR
// prints "<file>|<expected refusal>" per copy; an empty refusal means the
// copy still loads and its exports must read as the intact library's, and
// "load:" that modhost reads it but the system loader refuses it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t get32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t get16(const Bytes& b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

struct Damage {
  const char* name;
  const char* refusal;  // the start of the line modhost must print; "" when the exports still read
  void (*apply)(Bytes& file);
};

// ELF: the section headers are intact in the library this runs on.
size_t sectionHeader(const Bytes& b, uint32_t type) {
  const uint32_t at = get32(b, 32);
  for (uint32_t i = 0; i < get16(b, 48); ++i)
    if (get32(b, at + i * 40 + 4) == type) return at + i * 40;
  return 0;
}
// The file offset of a dynamic entry with this tag.
size_t dynamicEntry(const Bytes& b, uint32_t tag) {
  const uint32_t at = get32(b, 28);
  for (uint32_t i = 0; i < get16(b, 44); ++i) {
    const size_t p = at + i * 32;
    if (get32(b, p) != 2) continue;
    for (size_t e = get32(b, p + 4); e + 8 <= get32(b, p + 4) + get32(b, p + 16); e += 8)
      if (get32(b, e) == tag) return e;
  }
  return 0;
}
constexpr uint32_t kDynsym = 11;

const Damage kElf[] = {
    // Section headers the loader never reads, damaged so that 32-bit sums wrap.
    {"section-table-wraps", "", [](Bytes& b) { put32(b, 32, 0xFFFFFFD8); }},
    {"dynsym-size-wraps-to-zero", "",
     [](Bytes& b) { const size_t s = sectionHeader(b, kDynsym); put32(b, s + 20, 0u - get32(b, s + 16)); }},
    {"dynsym-offset-beyond-file", "",
     [](Bytes& b) { const size_t s = sectionHeader(b, kDynsym); put32(b, s + 16, 0x7FFFFFF0); put32(b, s + 20, 0x90000000); }},
    {"dynstr-offset-wraps", "",
     [](Bytes& b) {
       const size_t s = sectionHeader(b, kDynsym);
       const size_t str = get32(b, 32) + get32(b, s + 24) * 40;
       put32(b, str + 16, 0xFFFFFF00);
     }},
    // What the loader itself uses.
    {"cut-short", "file cut short: ", [](Bytes& b) { b.resize(b.size() * 3 / 5); }},
    {"string-table-size-beyond-segment", "broken export table: the string table",
     [](Bytes& b) { put32(b, dynamicEntry(b, 10) + 4, 0xFFFFFFF0); }},
    {"symbol-table-outside-segments", "broken export table: the symbol table",
     [](Bytes& b) { put32(b, dynamicEntry(b, 6) + 4, 0xFFFFFFF0); }},
    {"dynamic-without-end", "broken export table: the dynamic segment has no end marker",
     [](Bytes& b) {
       for (size_t e = dynamicEntry(b, 0); e != 0; e = dynamicEntry(b, 0)) put32(b, e, 0x6FFFFFF0 + 0x0F);
     }},
};

// PE: the export directory through the section table.
size_t rvaToOffset(const Bytes& b, uint32_t rva) {
  const size_t pe = get32(b, 0x3C);
  const size_t sections = pe + 24 + get16(b, pe + 20);
  for (uint32_t i = 0; i < get16(b, pe + 6); ++i) {
    const size_t s = sections + i * 40;
    const uint32_t va = get32(b, s + 12), raw = get32(b, s + 16);
    if (rva >= va && rva < va + raw) return get32(b, s + 20) + (rva - va);
  }
  return 0;
}
size_t exportDirectory(const Bytes& b) { return rvaToOffset(b, get32(b, get32(b, 0x3C) + 24 + 96)); }

const Damage kPe[] = {
    {"function-count-huge", "broken export table: the address table",
     [](Bytes& b) { put32(b, exportDirectory(b) + 20, 0x3FFFFFFF); }},
    {"name-count-huge", "broken export table: the name tables",
     [](Bytes& b) { put32(b, exportDirectory(b) + 24, 0x3FFFFFFF); }},
    {"directory-name-outside-image", "broken export table: the directory's name",
     [](Bytes& b) { put32(b, exportDirectory(b) + 12, 0xFFFFFFF0); }},
    {"name-table-outside-image", "broken export table: the name tables",
     [](Bytes& b) { put32(b, exportDirectory(b) + 32, 0x7FFFFFF0); }},
    {"name-ordinal-past-table", "broken export table: name 0 points past the address table",
     [](Bytes& b) { const size_t d = exportDirectory(b); put32(b, rvaToOffset(b, get32(b, d + 36)), 0xFFFF); }},
    {"cut-short", "file cut short: ", [](Bytes& b) { b.resize(b.size() * 3 / 5); }},
    // Sound exports, an image size the loader rejects: its message has an insert for the file.
    {"image-size-too-small", "load:", [](Bytes& b) { put32(b, get32(b, 0x3C) + 24 + 56, 0x1000); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: library_damage LIBRARY OUTDIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes intact((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool elf = intact.size() > 4 && std::memcmp(intact.data(), "\x7F" "ELF", 4) == 0;
  const std::string suffix = elf ? ".so" : ".sep";
  auto write = [&](const Damage& d) {
    Bytes copy = intact;
    d.apply(copy);
    const std::string path = std::string(argv[2]) + "/" + d.name + suffix;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(copy.data()),
                                                static_cast<std::streamsize>(copy.size()));
    std::printf("%s|%s\n", path.c_str(), d.refusal);
  };
  if (elf)
    for (const Damage& d : kElf) write(d);
  else
    for (const Damage& d : kPe) write(d);
  return 0;
}
