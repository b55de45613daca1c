#pragma once
// The whole of modhost behind main(), in the cli layer, so that the program's
// own file compiles without the command line parser.

// Sets up the standard streams, runs the command the arguments name and
// answers modhost's exit code.
int modhostMain(int argc, char** argv);
