#include "host/cli/modhost_main.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <locale>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include "host/text/utf16_win32.h"
#else
#include <csignal>
#endif

#include "host/cli/command.h"
#include "host/isolation/modhost_process.h"
#include "host/text/output.h"

namespace {
std::string usage(const std::vector<std::unique_ptr<Command>>& commands) {
  std::string text =
      "usage: modhost <command> [options]\n"
      "\n"
      "A reference host for module libraries: it loads one, drives it as a host\n"
      "does and checks the binary contract.\n"
      "\n"
      "commands:\n";
  size_t width = 0;
  for (const auto& c : commands) width = std::max(width, c->name().size() + 1 + c->operands().size());
  for (const auto& c : commands)
    text += fmt::format("  {:<{}}  {}\n", c->name() + " " + c->operands(), width, c->summary());
  return text + "\nmodhost <command> --help tells more; --version, alone or after a command,\nnames this build.\n";
}

std::vector<std::string> arguments(int argc, ArgumentChar** argv) {
  std::vector<std::string> args;
#if defined(_WIN32)
  for (int i = 1; i < argc; ++i) args.push_back(toUtf8(argv[i]));
#else
  args.assign(argv + 1, argv + argc);
#endif
  return args;
}

// A parse error as one line.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// A report is whole only once the last bytes are out: the final flush and
// close are checked too, and stdout's failure is told on stderr.
int finish(int code) {
  if (!standardOutput().close()) code = complain(standardOutput().failure(), kExitUnwritten);
  if (!standardError().close()) code = kExitUnwritten;
  return code;
}

int run(const std::vector<std::string>& args) {
  const std::vector<std::unique_ptr<Command>> commands = makeCommands();
  if (args.empty()) {
    std::cerr << usage(commands);
    return kExitUsage;
  }
  const std::string& name = args.front();
  if (name == "--version" || name == "version") {
    std::cout << versionLine() << "\n";
    return kExitOk;
  }
  if (name == "--help" || name == "-h" || name == "help") {
    std::cout << usage(commands);
    return kExitOk;
  }
  const auto chosen = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c->name() == name; });
  if (chosen == commands.end())
    return complain(fmt::format("unknown command '{}' (modhost --help lists them)", name), kExitUsage);

  CLI::App modhost("", "modhost");
  modhost.set_help_flag();
  // A path such as /tmp/x.so is an operand, on Windows too.
  modhost.allow_windows_style_options(false);
  for (const auto& c : commands) c->declare(modhost);
  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    modhost.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // An option short of its value ends the line: name it as it was typed.
    const std::string missing = (*chosen)->missingValue(args.back());
    return complain(fmt::format("{}: {}", name, missing.empty() ? oneLine(e.what()) : missing), kExitUsage);
  } catch (const CLI::ParseError& e) {
    return complain(fmt::format("{}: {} (see modhost {} --help)", name, oneLine(e.what()), name), kExitUsage);
  }
  try {
    return (*chosen)->start();
  } catch (const std::exception& e) {
    return complain(e.what(), kExitFailed);
  }
}
}  // namespace

int modhostMain(int argc, ArgumentChar** argv) {
#if defined(_WIN32)
  // Line ends as on every other platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#else
  // A file-size limit is a write that fails, reported as such, not the end of modhost.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  guardModhostProcess();
  // From here on std::cout and std::cerr write through the checked outputs.
  standardOutput();
  standardError();
  std::cout.imbue(std::locale::classic());
  std::cerr.imbue(std::locale::classic());
  return finish(run(arguments(argc, argv)));
}
