/*
 * Answers the curve command with a complaint, whatever its arguments are.
 */
#include "host/cli.h"
int curveCommand(const Args&) { return complain("curve: not yet", kExitUsage); }
