#include "host/cli/command.h"

// A new command is a file in this folder defining make<Name>Command(), and
// one line in this list (the order of modhost --help).
#define MODHOST_COMMANDS(COMMAND) \
  COMMAND(Info)                   \
  COMMAND(Validate)

#define DECLARE_COMMAND(Name) std::unique_ptr<Command> make##Name##Command();
MODHOST_COMMANDS(DECLARE_COMMAND)

std::vector<std::unique_ptr<Command>> makeCommands() {
  std::vector<std::unique_ptr<Command>> all;
#define ADD_COMMAND(Name) all.push_back(make##Name##Command());
  MODHOST_COMMANDS(ADD_COMMAND)
  return all;
}
