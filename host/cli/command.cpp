#include "host/cli/command.h"
#include "host/text/report_streams.h"


void Command::declare(CLI::App& modhost) {
  app_ = modhost.add_subcommand(name_, summary_);
  app_->allow_windows_style_options(false);
  // The help is prose of the command's own, printed by start().
  app_->set_help_flag();
  app_->add_flag("-h,--help", helpAsked_);
  declareOptions(*app_);
}

int Command::start() {
  if (helpAsked_) {
    reportOut() << help_;
    return kExitOk;
  }
  return run();
}

int complain(const std::string& text, int code) {
  reportErr() << "modhost: " << text << "\n";
  return code;
}
