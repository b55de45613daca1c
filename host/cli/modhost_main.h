#pragma once
// The whole of modhost behind main(), in the cli layer, so that the program's
// own file compiles without the command line parser.

// Sets up the standard streams, runs the command the arguments name and
// answers modhost's exit code.
#if defined(_WIN32)
int modhostMain(int argc, wchar_t** argv);
#else
int modhostMain(int argc, char** argv);
#endif
