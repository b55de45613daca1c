#include "host/isolation/modhost_process.h"

// A child ends with its job object when modhost does.
void guardModhostProcess() {}
