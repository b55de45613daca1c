#pragma once
// The command line: each command parses its own options and answers the exit code.
#include <string>
#include <vector>

using Args = std::vector<std::string>;

// Exit codes: 0 success; 1 the library failed (validation, or not a module
// library); 2 the command line was wrong, or a report file cannot be written
// (so that 1 always means the library).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int infoCommand(const Args& args);
int validateCommand(const Args& args);

// "modhost 1.0.0 (Linux i386)": the tool, its version and its build.
std::string versionLine();

// Prints "modhost: <text>" to stderr and answers `code`.
int complain(const std::string& text, int code);
