/*
 * Answers the trace command with a complaint, whatever its arguments are.
 */
#include "host/cli.h"
int traceCommand(const Args&) { return complain("trace: not yet", kExitUsage); }
