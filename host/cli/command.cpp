#include "host/cli/command.h"
#include "host/text/report_streams.h"


#include "host/cli/option_names.h"

void Command::declare(CLI::App& modhost) {
  app_ = modhost.add_subcommand(name_, summary_);
  app_->allow_windows_style_options(false);
  // What the command does not know is kept, to be named as a person reads
  // it (CLI11 would list it last first, and suggest nothing).
  app_->allow_extras();
  // The help is prose of the command's own, printed by start().
  app_->set_help_flag();
  app_->add_flag("-h,--help", helpAsked_);
  app_->add_flag("--version", versionAsked_);
  declareOptions(*app_);
}

int Command::start() {
  const std::vector<std::string> extras = app_->remaining();
  if (!extras.empty()) {
    const std::string unknown = firstUnknownOption(extras);
    const std::string hint = unknown.empty() ? "" : unknownOptionHint(optionName(unknown));
    return usage(hint.empty() ? unexpectedArguments(*app_, extras) : "unknown option " + optionName(unknown) + "; " + hint);
  }
  if (helpAsked_) {
    reportOut() << help_;
    return kExitOk;
  }
  if (versionAsked_) {
    std::cout << versionLine() << "\n";
    return kExitOk;
  }
  return run();
}

std::string Command::missingValue(const std::string& typed) const { return ::missingValue(*app_, typed); }

int complain(const std::string& text, int code) {
  reportErr() << "modhost: " << text << "\n";
  return code;
}
