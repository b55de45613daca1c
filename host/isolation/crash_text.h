#pragma once
// A child's crash message as one phrase: "segmentation fault at
// FX.so+0x1A2B (Gain::open()+0x1B), calling dispatcher AudioOp::Open".
#include <map>
#include <string>
#include <vector>

#include "host/loading/symbols.h"

// `fields`: what, library file, offset, entry (Tag::Crash); `symbols` holds
// the tables read so far, per file.
std::string crashText(const std::vector<std::string>& fields, std::map<std::string, SymbolTable>& symbols);
