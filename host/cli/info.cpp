// modhost info: the module's description and its pin list.
#include <fmt/format.h>

#include <iostream>
#include <sstream>

#include "host/cli/command.h"
#include "host/isolation/command_child.h"
#include "host/hosting/module_info.h"
#include "host/isolation/crash_guard.h"
#include "host/reports/info.h"

namespace {
const char kHelp[] =
    "usage: modhost info LIB [--json]\n"
    "\n"
    "Loads the module library LIB and prints what it describes: name,\n"
    "identifier, about text, flags, framework version, whether it has a GUI\n"
    "part, and its pins with the host index the audio part gives each.\n"
    "\n"
    "  --json   the same as one JSON object\n";

// run starts work in a child, and work passes one ModuleInfo through gather and then to one of the
// two report writers. Nothing reaches stdout until gather has succeeded, so a failed visit prints
// its complaint and no half report.
class InfoCommand : public Command {
 public:
  InfoCommand() : Command("info", "LIB", "the module's description and pins", kHelp) {}

 protected:
  void declareOptions(CLI::App& command) override {
    command.add_flag("--json", json_);
    command.add_option("LIB", path_);
  }

  // The library is loaded only in a child; this process reports.
  int run() override { return runInChild({path_, 10.0}, [this] { return work(); }); }

  int work() {
    if (path_.empty()) return complain("info: which library? (see modhost info --help)", kExitUsage);
    ModuleInfo info;
    info.library = path_;
    guardLibraryVisit();
    // A nonzero answer means gather has already complained, so its code goes straight back. The
    // test needs kExitOk to be 0.
    if (const int failed = gather(info)) return failed;
    endLibraryVisit();
    std::ostringstream out;
    // A new stream takes the global locale; the classic one keeps digit grouping and decimal
    // commas out of the report.
    out.imbue(std::locale::classic());
    if (json_)
      writeInfoJson(out, info);
    else
      writeInfoText(out, info);
    std::cout << out.str();
    return kExitOk;
  }

 private:
  int gather(ModuleInfo& info) {
    // The session lives as long as this call, so the library is closed before work reaches
    // endLibraryVisit.
    Session session(path_);
    std::string why = session.loadError;
    // The loader's reason may start with the path again.
    for (const std::string& prefix : {path_ + ": ", "./" + path_ + ": "})
      if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
    // Asked before the general load error, since a refusal has its own wording: the reason stands
    // alone, without "not a loadable library".
    if (session.library.refused()) return complain(fmt::format("{}: {}", path_, why), kExitFailed);
    if (!why.empty()) return complain(fmt::format("{}: not a loadable library: {}", path_, why), kExitFailed);
    if (!session.host)
      return complain(path_ + ": not a module library: it does not export getModuleProperties and makeModule",
                      kExitFailed);
    why = gatherModuleInfo(session, info, setCrashStep);
    if (!why.empty()) return complain(fmt::format("{}: {}", path_, why), kExitFailed);
    setCrashStep("unloading");  // the session closes the library on the way out
    return kExitOk;
  }

  std::string path_;
  bool json_ = false;
};
}  // namespace

std::unique_ptr<Command> makeInfoCommand() { return std::make_unique<InfoCommand>(); }
