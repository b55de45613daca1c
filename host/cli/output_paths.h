#pragma once
// Output files must never be input files: a report written over the library
// would destroy what it reports on.
#include <string>
#include <vector>

// Empty when `output` names none of `inputs`; else why it may not be written.
std::string outputClash(const std::string& output, const std::vector<std::string>& inputs);

// The file name's extension in lower case, with its dot (".svg"); empty when it has none.
std::string extensionOf(const std::string& path);
