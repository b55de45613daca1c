/*
 * Tells the tool's name, version and target system; versionLine() joins what thisTool() returns
 * into one line.
 */
#include "host/cli/command.h"

Tool thisTool() {
#if defined(_WIN32)
  return {"modhost", MODHOST_VERSION, "Windows i386"};
#else
  return {"modhost", MODHOST_VERSION, "Linux i386"};
#endif
}

std::string versionLine() {
  const Tool tool = thisTool();
  return tool.name + " " + tool.version + " (" + tool.build + ")";
}
