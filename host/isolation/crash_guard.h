#pragma once
// In the child that does a library's work, the guard tells the parent when
// the library crashes (a stack overflow included) or, with a time limit,
// does not finish a step in time, naming the step and the entry being
// called, and tells it each step as it starts. Outside a child (a test that
// loads a library itself) the same is one line on stderr and the process ends.
#include <cstddef>
#include <cstdint>

void installCrashGuard(bool asChild);
// The time limit of every step from now on (0: none). When a step exceeds
// it, the guard ends the process: with one line on stderr, or in a child
// with a timeout line to the parent naming the entry being called.
void setStepLimit(double seconds);
// The step that was running; a string that outlives the step. Null: modhost
// is done with the library for now (no time limit).
void setCrashStep(const char* step);

// The loaded module that holds `address`: its file (UTF-8, at most
// `capacity` - 1 bytes) and the offset from its base. Allocates nothing, for
// use in a crash handler. False when no loaded module holds it.
bool locateCode(const void* address, char* path, unsigned capacity, uint32_t& offset);
