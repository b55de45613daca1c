// modhost: a reference host and conformance checker for module libraries.
#include "host/cli/modhost_main.h"

#if defined(_WIN32)
// The C runtime's wide arguments (-municode): the ANSI ones cannot hold every
// path, and the system's own splitter would load the shell into every
// process modhost starts.
int wmain(int argc, wchar_t** argv) { return modhostMain(argc, argv); }
#else
int main(int argc, char** argv) { return modhostMain(argc, argv); }
#endif
