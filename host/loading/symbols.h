#pragma once
// Names for places in a library: where a crash happened, as "library+offset"
// and the nearest function symbol. The function symbols come from the file
// (its own symbol table, else the one in the debug file its debug link
// names, else its exports), so this runs in the parent, never in the
// crashing process.
#include <cstdint>
#include <string>
#include <vector>

struct Symbol {
  std::string name;     // demangled
  uint32_t offset = 0;  // from the library's base: the virtual address on ELF, the RVA on PE
  uint32_t size = 0;    // 0: not known
};

struct SymbolTable {
  std::vector<Symbol> symbols;  // sorted by offset
  bool debug = false;           // from a symbol table, not only the exports
};

// The function symbols of a 32-bit ELF or PE file; empty when the file
// cannot be read or holds none. Never reads outside the file's bytes.
SymbolTable readSymbols(const std::string& path);
SymbolTable readSymbolsFromBytes(const std::string& bytes, const std::string& path);

// "name+0x1A" for the symbol at or below `offset` (within its size where the
// size is known); empty when there is none.
std::string nearestSymbol(const SymbolTable& table, uint32_t offset);

// "0x1A2B": an offset in as few digits as it needs.
std::string hexOffset(uint32_t value);

// The part of a path after its last separator.
std::string baseName(const std::string& path);
