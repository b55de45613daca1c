#pragma once
// One modhost command: a CLI11 subcommand of its own that declares every
// option the command takes, and the work done with what was parsed.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "host/reports/tool.h"

// Exit codes: 0 success; 1 the library failed (validation, or not a module
// library); 2 the command line was wrong, or a report or an output file
// could not be written whole (so that 1 always means the library).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnwritten = 2;

// Prints "modhost: <text>" to stderr and answers `code`.
int complain(const std::string& text, int code);

class Command {
 public:
  // operands: as modhost --help shows them after the name ("LIB");
  // help: the text --help prints, starting "usage: modhost <name>".
  Command(std::string name, std::string operands, std::string summary, std::string help)
      : name_(std::move(name)), operands_(std::move(operands)), summary_(std::move(summary)), help_(std::move(help)) {}
  virtual ~Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  const std::string& name() const { return name_; }
  const std::string& operands() const { return operands_; }
  const std::string& summary() const { return summary_; }
  // Adds the subcommand and its options to modhost's parser.
  void declare(CLI::App& modhost);
  // After a parse that chose this command: its help, its version, or its
  // work. Answers the exit code.
  int start();
  // After a parse that stopped at an option without its value: the line
  // that names it; empty when `typed` is none of the command's options.
  std::string missingValue(const std::string& typed) const;

 protected:
  virtual void declareOptions(CLI::App& command) = 0;
  virtual int run() = 0;
  // What to say of an option the command does not know, where a nearest
  // name would mislead (validate's -o); empty: the nearest name, if any.
  virtual std::string unknownOptionHint(const std::string& /*option*/) const { return ""; }
  // "modhost <name>: <text>" on stderr: a wrong command line (exit 2), or a
  // library or file the command cannot use (exit 1).
  int usage(const std::string& text) const { return complain(name_ + ": " + text, kExitUsage); }
  int unusable(const std::string& text) const { return complain(name_ + ": " + text, kExitFailed); }

 private:
  std::string name_, operands_, summary_, help_;
  CLI::App* app_ = nullptr;
  bool helpAsked_ = false, versionAsked_ = false;
};

// "-o" of "-o,--out": an option's name in messages, the one its help shows first.
inline std::string shownName(const std::string& names) { return names.substr(0, names.find(',')); }

// An option whose value `parse` takes in; `need` says what it needs when it
// does not, or when it is given none ("--rate: needs ..."). Given more than
// once, the last counts.
template <class Parse>
CLI::Option* valueOption(CLI::App& app, const char* names, const char* need, Parse parse) {
  return app
      .add_option_function<std::string>(
          names, [name = shownName(names), need, parse](const std::string& text) {
            if (!parse(text)) throw CLI::ValidationError(name, need);
          },
          need)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Every command, in the order modhost --help lists them.
std::vector<std::unique_ptr<Command>> makeCommands();

// modhost, its version and its build, as every JSON report names them.
Tool thisTool();
// "modhost 1.0.0 (Linux i386)": the tool, its version and its build.
std::string versionLine();

