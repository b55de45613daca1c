#include "host/isolation/crash_text.h"

#include <cstdlib>

std::string crashText(const CrashMessage& crash, std::map<std::string, SymbolTable>& symbols) {
  std::string text = crash.what;
  if (!crash.file.empty()) {
    const uint32_t offset = static_cast<uint32_t>(std::strtoul(crash.offset.c_str(), nullptr, 16));
    auto found = symbols.find(crash.file);
    if (found == symbols.end()) found = symbols.emplace(crash.file, readSymbols(crash.file)).first;
    const std::string symbol = nearestSymbol(found->second, offset);
    text += " at " + baseName(crash.file) + "+" + hexOffset(offset);
    // Without symbols of its own or a debug file, the exports are all there is to go by.
    if (!symbol.empty()) text += (found->second.debug ? " (" : " (nearest export: ") + symbol + ")";
  }
  if (!crash.entry.empty()) text += ", calling " + crash.entry;
  return text;
}
