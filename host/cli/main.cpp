// modhost: a reference host and conformance checker for module libraries.
#include <cstdio>
#include <iostream>
#include <locale>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "host/text/utf16_win32.h"
#endif

#include "host/cli/cli.h"

namespace {
const char kUsage[] =
    "usage: modhost <command> [options]\n"
    "\n"
    "A reference host for module libraries: it loads one, drives it as a host\n"
    "does and checks the binary contract.\n"
    "\n"
    "commands:\n"
    "  info LIB       the module's description and pins\n"
    "  validate LIB   conformance checks, one verdict per check\n"
    "\n"
    "modhost <command> --help tells more; modhost --version names this build.\n";
}  // namespace

int complain(const std::string& text, int code) {
  std::cerr << "modhost: " << text << "\n";
  return code;
}

int main(int argc, char** argv) {
#if defined(_WIN32)
  // Line ends as on every other platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::cout.imbue(std::locale::classic());
  std::cerr.imbue(std::locale::classic());
#if defined(_WIN32)
  // argv is in the ANSI code page, which cannot hold every path.
  Args args;
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(toUtf8(wide[i]));
    LocalFree(wide);
  } else {
    args.assign(argv + 1, argv + argc);
  }
#else
  Args args(argv + 1, argv + argc);
#endif
  if (args.empty()) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--version" || command == "-V" || command == "version") {
    std::cout << versionLine() << "\n";
    return kExitOk;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return kExitOk;
  }
  try {
    if (command == "info") return infoCommand(args);
    if (command == "validate") return validateCommand(args);
  } catch (const std::exception& e) {
    return complain(e.what(), kExitFailed);
  }
  return complain("unknown command '" + command + "' (modhost --help lists them)", kExitUsage);
}
