#pragma once
// Each category of checks lives in a file of its own and adds its checks here.
#include <vector>

#include "host/checks/check.h"

void addExportChecks(std::vector<Check>& checks);
void addDescriptionChecks(std::vector<Check>& checks);
void addRecordChecks(std::vector<Check>& checks);
void addDispatcherChecks(std::vector<Check>& checks);
void addPinChecks(std::vector<Check>& checks);
void addLifecycleChecks(std::vector<Check>& checks);
void addStreamChecks(std::vector<Check>& checks);
void addInstanceChecks(std::vector<Check>& checks);
void addBlockChecks(std::vector<Check>& checks);
void addBufferChecks(std::vector<Check>& checks);
void addInputChecks(std::vector<Check>& checks);
void addTextChecks(std::vector<Check>& checks);
void addCallingChecks(std::vector<Check>& checks);
void addThreadChecks(std::vector<Check>& checks);
