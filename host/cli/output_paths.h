#pragma once
// Output files must never be input files: a report written over the library
// would destroy what it reports on.
#include <string>
#include <vector>

// Empty when `output` names none of `inputs`; else why it may not be written.
std::string outputClash(const std::string& output, const std::vector<std::string>& inputs);

// The file name's extension in lower case, with its dot (".svg"); empty when it has none.
std::string extensionOf(const std::string& path);

// "-" is standard input where a command reads a file, standard output where it writes one.
bool isStandardStream(const std::string& path);
// A path as the report names it.
std::string shownInput(const std::string& path);
std::string shownOutput(const std::string& path);
