#pragma once
// Named scenarios for modhost trace: fixed ways of driving one instance, so
// that two runs, builds or revisions of a library can be compared call by call.
#include <string>
#include <vector>

#include "host/hosting/module_host.h"
#include "host/jobs/trace_text.h"

struct TraceScenario {
  const char* name;
  const char* summary;
  void (*run)(ModuleHost& host, TraceText& trace);
};

const std::vector<TraceScenario>& traceScenarios();
const TraceScenario* findTraceScenario(const std::string& name);
