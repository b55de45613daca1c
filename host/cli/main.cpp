// modhost: a reference host and conformance checker for module libraries.
#include "host/cli/modhost_main.h"

int main(int argc, char** argv) { return modhostMain(argc, argv); }
