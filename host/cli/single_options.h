#pragma once
// Options a command takes once. Given again, the command line contradicts
// itself, and which of the two was meant is not for modhost to guess.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

// "--range: given 2 times" for the first of them given more than once; empty when none is.
std::string givenMoreThanOnce(const std::vector<const CLI::Option*>& options);
