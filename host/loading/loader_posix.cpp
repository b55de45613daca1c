#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "host/loading/loader.h"

Library::~Library() { close(); }

std::string Library::open(const std::string& path) {
  close();
  path_ = path;
  // RTLD_LOCAL: two libraries' framework copies must not see each other.
  // A path without a slash would be looked up in the system's library path.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ != nullptr) return "";
  const char* why = dlerror();
  return why != nullptr ? why : "cannot load";
}

void Library::close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

const void* Library::symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

std::string Library::readExports(ExportTable& table) const {
  table = ExportTable{};
  std::ifstream in(path_, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.size() < sizeof(Elf32_Ehdr)) return "not an ELF file";
  Elf32_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS32)
    return "not a 32-bit ELF file";
  auto section = [&](size_t i, Elf32_Shdr& out) {
    const size_t at = header.e_shoff + i * sizeof(Elf32_Shdr);
    if (at + sizeof out > image.size()) return false;
    std::memcpy(&out, image.data() + at, sizeof out);
    return true;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf32_Shdr symbols, strings;
    if (!section(i, symbols) || symbols.sh_type != SHT_DYNSYM) continue;
    if (!section(symbols.sh_link, strings) || symbols.sh_offset + symbols.sh_size > image.size() ||
        strings.sh_offset + strings.sh_size > image.size())
      return "broken dynamic symbol table";
    for (size_t at = symbols.sh_offset; at + sizeof(Elf32_Sym) <= symbols.sh_offset + symbols.sh_size;
         at += sizeof(Elf32_Sym)) {
      Elf32_Sym symbol;
      std::memcpy(&symbol, image.data() + at, sizeof symbol);
      const int binding = ELF32_ST_BIND(symbol.st_info);
      const int type = ELF32_ST_TYPE(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      if (type != STT_FUNC && type != STT_OBJECT && type != STT_GNU_IFUNC && type != STT_NOTYPE) continue;
      if (ELF32_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT || symbol.st_name >= strings.sh_size) continue;
      const char* name = image.data() + strings.sh_offset + symbol.st_name;
      table.entries.push_back({std::string(name, strnlen(name, strings.sh_size - symbol.st_name)), 0});
    }
    return "";
  }
  return "no dynamic symbol table";
}
