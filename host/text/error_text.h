#pragma once
// What a failed system call's errno means, in the same English words on
// every build: strerror follows the C runtime's locale and differs between
// C runtimes.
#include <string>

// "No space left on device" for ENOSPC; "error 123" for a value not in the table.
std::string errorText(int error);
