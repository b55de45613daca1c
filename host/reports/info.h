#pragma once
// What info tells: text for people, one JSON object for machines.
#include <ostream>

#include "host/hosting/module_info.h"

void writeInfoText(std::ostream& out, const ModuleInfo& info);
void writeInfoJson(std::ostream& out, const ModuleInfo& info);
