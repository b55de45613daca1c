#pragma once
// Each category of checks lives in a file of its own and gives its list here.
#include "host/checks/check.h"

CheckTable exportChecks();
CheckTable descriptionChecks();
CheckTable recordChecks();
CheckTable dispatcherChecks();
CheckTable pinChecks();
CheckTable lifecycleChecks();
CheckTable streamChecks();
CheckTable instanceChecks();
CheckTable blockChecks();
CheckTable bufferChecks();
CheckTable inputChecks();
CheckTable textChecks();
CheckTable callingChecks();
CheckTable threadChecks();
CheckTable realtimeChecks();
