#pragma once
// What info tells: text for people, JSON for machines (the module's object
// in the shape every JSON report of modhost has).
#include <ostream>

#include "host/jobs/module_info.h"
#include "host/reports/tool.h"

void writeInfoText(std::ostream& out, const ModuleInfo& info);
// Its first lines only, what the file says of itself: for a file that cannot
// be loaded as a module library.
void writeFileText(std::ostream& out, const ModuleInfo& info);
void writeInfoJson(std::ostream& out, const Tool& tool, const ModuleInfo& info);
