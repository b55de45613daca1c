#include "host/isolation/crash_text.h"

#include <cstdlib>

std::string crashText(const std::vector<std::string>& f, std::map<std::string, SymbolTable>& symbols) {
  std::string text = !f.empty() ? f[0] : "crashed";
  if (f.size() > 2 && !f[1].empty()) {
    const uint32_t offset = static_cast<uint32_t>(std::strtoul(f[2].c_str(), nullptr, 16));
    auto found = symbols.find(f[1]);
    if (found == symbols.end()) found = symbols.emplace(f[1], readSymbols(f[1])).first;
    const std::string symbol = nearestSymbol(found->second, offset);
    text += " at " + baseName(f[1]) + "+" + hexOffset(offset);
    // Without symbols of its own or a debug file, the exports are all there is to go by.
    if (!symbol.empty()) text += (found->second.debug ? " (" : " (nearest export: ") + symbol + ")";
  }
  if (f.size() > 3 && !f[3].empty()) text += ", calling " + f[3];
  return text;
}
