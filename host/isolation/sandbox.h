#pragma once
// Windows: what keeps a library's process from reaching modhost. The child
// runs as modhost's user, so modhost's own process and threads carry a
// security descriptor of their own rather than the user's default, and the
// child's token holds no privilege that would pass over one.
#include <windows.h>

// This process and each of its threads, closed to every other process of
// the user: they may wait for it and ask after it, and nothing more. Again
// at every call, for the threads started since.
void closeToOtherProcesses();

// This process's token without its privileges, for a child; null when the
// system gives none (the child then runs with this process's). The caller
// closes it.
HANDLE childToken();
