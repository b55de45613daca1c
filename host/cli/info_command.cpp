// modhost info: the module's description and its pin list.
#include <fmt/format.h>

#include <sstream>

#include "host/cli/command.h"
#include "host/text/report_streams.h"
#include "host/cli/command_support.h"
#include "host/isolation/command_child.h"
#include "host/jobs/module_info.h"
#include "host/reports/info_report.h"

namespace {
const char kInfoHelp[] =
    "usage: modhost info LIB [--json] [--timeout SEC]\n"
    "\n"
    "Loads the module library LIB and prints what it describes: name,\n"
    "identifier, about text, flags, framework version, whether it has a GUI\n"
    "part, and its pins with the host index the audio part gives each.\n"
    "A Windows file's version resource comes first, where it has one.\n"
    "\n"
    "  --json          the same as JSON: the tool, its version and build, and\n"
    "                  the library's object in \"libraries\"\n"
    "  --timeout SEC   time limit of each call into the library and of all\n"
    "                  of them, above 0 and at most 3600 (default 10)\n"
    "  --memory-limit N  memory of the library's process and of each it\n"
    "                  starts: bytes, or K, M or G, 16M to 4G (default 1G)\n";

// gather and work share the outcome in two ways: gather fills a ModuleInfo and returns an exit
// code, and a file that is no module library also leaves its reason in refusal_. That lets work
// print the file's version resource before it complains.
class InfoCommand : public Command {
 public:
  InfoCommand() : Command("info", "LIB", "the module's description and pins", kInfoHelp) {}

 protected:
  void declareOptions(CLI::App& command) override {
    command.add_flag("--json", json_);
    // Without dashes CLI11 takes the name as a positional operand.
    command.add_option("LIB", path_);
    timeoutOption(command, timeout_);
    memoryLimitOption(command);
  }

  // The library is loaded only in a child; this process reports.
  int run() override { return runInChild({path_, timeout_}, [this](LibraryVisit& visit) { return work(visit); }); }

  int work(LibraryVisit& visit) {
    // LIB is not declared required, so a missing operand can get through parsing; here it becomes
    // a usage error.
    if (path_.empty()) return complain("info: which library? (see modhost info --help)", kExitUsage);
    ModuleInfo info;
    info.library = path_;
    const int failed = gather(visit, info);
    // gather's session is gone by now, so no call into the library is under way while the report
    // is written.
    visit.idle();
    if (!refusal_.empty()) {
      // A file that is no module library for this build may still say which
      // file it is: its version resource comes before the refusal.
      if (!json_ && (info.version.present || !info.versionError.empty())) {
        std::ostringstream out;
        writeFileText(out, info);
        // Flushed so that these lines are out before the complaint that follows.
        reportOut() << out.str() << std::flush;
      }
      return complain(refusal_, kExitFailed);
    }
    // gather has already complained about this failure, so only the code is passed on.
    if (failed) return failed;
    std::ostringstream out;
    // The classic locale keeps digits ungrouped and the decimal point a dot, as JSON needs.
    out.imbue(std::locale::classic());
    if (json_)
      writeInfoJson(out, thisTool(), info);
    else
      writeInfoText(out, info);
    reportOut() << out.str();
    return kExitOk;
  }

 private:
  int gather(LibraryVisit& visit, ModuleInfo& info) {
    visit.step("loading");
    Session session(path_);
    // Taken before the checks below, so that a refused file still has its version for work to
    // print.
    info.version = session.library.file().version;
    info.versionError = session.library.file().versionError;
    if (session.library.refused()) return refuse(fmt::format("{}: {}", path_, loadFailure(path_, session)));
    if (const std::string why = unusableLibrary(path_, session); !why.empty()) return refuse(why);
    const std::string why = gatherModuleInfo(session, info, [&visit](const char* step) { visit.step(step); });
    if (!why.empty()) return complain(fmt::format("{}: {}", path_, why), kExitFailed);
    visit.step("unloading");  // the session closes the library on the way out
    return kExitOk;
  }

  // Keeps the reason instead of complaining at once, since the version resource has to come first.
  int refuse(const std::string& why) {
    refusal_ = why;
    return kExitFailed;
  }

  std::string path_;
  std::string refusal_;  // why the file is no module library here
  bool json_ = false;
  // In seconds; 10 is the default that the help text names.
  double timeout_ = 10;
};
}  // namespace

std::unique_ptr<Command> makeInfoCommand() { return std::make_unique<InfoCommand>(); }
