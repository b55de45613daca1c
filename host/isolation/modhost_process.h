#pragma once
// modhost's own process: out of reach of the processes it starts, and
// taking its children with it when it is interrupted.
#include <sys/types.h>

// At start: no process of the same user may trace it or read its memory
// (POSIX), and SIGINT and SIGTERM (on Windows Ctrl-C, Ctrl-Break and the
// console's closing) end the running children first.
void guardModhostProcess();

#if defined(_WIN32)
// The job of each child an interruption must end, from before its process
// starts to its end.
void childStarted(void* job);
void childEnded(void* job);
// Whether modhost was interrupted: a child started since is ended by its parent.
bool interrupted();
#else
// The children an interruption must end, from their start to their end.
void childStarted(pid_t pid);
void childEnded(pid_t pid);
#endif
// After a child has ended and its folder is gone: ends modhost as the
// interruption that ended the child would have.
void endIfInterrupted();
