#pragma once
// What info tells: text for people, one JSON object for machines.
#include <ostream>

#include "host/jobs/module_info.h"

void writeInfoText(std::ostream& out, const ModuleInfo& info);
// Its first lines only, what the file says of itself: for a file that cannot
// be loaded as a module library.
void writeFileText(std::ostream& out, const ModuleInfo& info);
void writeInfoJson(std::ostream& out, const ModuleInfo& info);
