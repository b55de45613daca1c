#pragma once
// A child's crash message as one phrase: "segmentation fault at
// FX.so+0x1A2B (Gain::open()+0x1B), calling dispatcher AudioOp::Open".
#include <map>
#include <string>

#include "host/isolation/protocol_messages.h"
#include "host/loading/symbols.h"

// `symbols` holds the tables read so far, per file.
std::string crashText(const CrashMessage& crash, std::map<std::string, SymbolTable>& symbols);
