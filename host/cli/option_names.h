#pragma once
// A command line CLI11 could not take whole, told as a person reads it: an
// option by the name typed, the nearest known one offered for a name the
// command does not know.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

// "--rat" of "--rat=44100": the option's name as typed, without its value.
std::string optionName(const std::string& typed);
// The first of the left-over arguments that is written as an option; empty when none is.
std::string firstUnknownOption(const std::vector<std::string>& extras);
// The nearest of the command's shown option names to `typed` ("--rate" for
// "--rat"); empty when none is near enough to be what was meant.
std::string nearestOption(const CLI::App& command, const std::string& typed);
// Why the arguments left over are not the command's: "unknown option --rat;
// did you mean --rate?", or "unexpected argument b".
std::string unexpectedArguments(const CLI::App& command, const std::vector<std::string>& extras);
// "-o: needs a file name", for the option `typed` names, as typed; empty
// when it names none of the command's.
std::string missingValue(const CLI::App& command, const std::string& typed);
