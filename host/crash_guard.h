#pragma once
// Where a crash in the library would take modhost down with it (info, and
// validate --in-process), it ends modhost with one line that names the step.
// In a child process the line goes to the parent as a protocol line instead.

void installCrashGuard(bool asChild);
// The step that was running; a string that outlives the step.
void setCrashStep(const char* step);
