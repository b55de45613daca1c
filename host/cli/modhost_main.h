#pragma once
// The whole of modhost behind main(), in the cli layer, so that the program's
// own file compiles without the command line parser.

#if defined(_WIN32)
using ArgumentChar = wchar_t;  // the C runtime's wide arguments (-municode)
#else
using ArgumentChar = char;
#endif

// Sets up the standard streams, runs the command the arguments name and
// answers modhost's exit code.
int modhostMain(int argc, ArgumentChar** argv);
