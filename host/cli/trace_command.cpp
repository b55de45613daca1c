// modhost trace: the transcript of every call in a named scenario, and its comparison with a stored one.
#include <fmt/format.h>


#include "host/cli/command.h"
#include "host/text/report_streams.h"
#include "host/isolation/command_child.h"
#include "host/cli/command_support.h"
#include "host/cli/output_paths.h"
#include "host/cli/parent_files.h"
#include "host/cli/single_options.h"
#include "host/jobs/trace_scenarios.h"
#include "host/reports/trace_report.h"
#include "host/text/format.h"

namespace {
// Built at run time, because the scenario lines come from traceScenarios(), the list that the
// complaint about --scenario also names; a scenario added there shows up in both.
std::string help() {
  std::string text =
      "usage: modhost trace LIB [--scenario NAME] [--expect FILE] [-o FILE]\n"
      "\n"
      "Drives one instance of the module in LIB through a named scenario and\n"
      "prints every call between host and library, in both directions, one per\n"
      "line: exports, dispatcher operations, events and process calls with their\n"
      "arguments and answers, and every host call the parts make, indented under\n"
      "the call it came from. Pointers are names, texts are text, there are no\n"
      "timings: two runs, builds or versions of a library can be diffed.\n"
      "\n"
      "  --scenario NAME   which scenario (default lifecycle):\n";
  for (const TraceScenario& s : traceScenarios())
    text += "                      " + std::string(s.name) + ": " + s.summary + "\n";
  text +=
      "  --expect FILE     compare with a stored transcript; on a difference print\n"
      "                    the first differing line with context and exit 1\n"
      "  -o FILE           write the transcript to FILE instead of stdout; - is\n"
      "                    stdout, with what --expect reports on stderr\n"
      "  --timeout SEC     time limit of each call into the library and of all\n"
      "                    of them, above 0 and at most 3600 (default 10)\n"
      "  --memory-limit N  memory of the library's process and of each it\n"
      "                    starts: bytes, or K, M or G, 16M to 4G (default 1G)\n"
      "\n"
      "Each option is given once.\n";
  return text;
}


// The work falls in two halves: run() describes the child and receives the file, while work() does
// the rest through the LibraryVisit it is given, checking the options, recording a transcript and
// comparing it. Both return the exit code.
class TraceCommand : public Command {
 public:
  TraceCommand() : Command("trace", "LIB", "the transcript of every call in a scenario", help()) {}

 protected:
  void declareOptions(CLI::App& command) override {
    command.add_option("LIB", library_);
    std::string names;
    for (const TraceScenario& s : traceScenarios()) names += (names.empty() ? "" : ", ") + std::string(s.name);
    // A member, not a local, so that the characters behind c_str() last as long as the command.
    scenarioNeed_ = "needs one of: " + names;
    // work() tests the options in this list for repetition; one declared without being added to
    // once_ would not be tested.
    once_ = {valueOption(command, "--scenario", scenarioNeed_.c_str(),
                         [this](const std::string& text) {
                           // The name is stored before it is looked up, so a false result leaves
                           // the unknown name in scenario_. transcript() uses the lookup's result
                           // without a null test and relies on this refusal; the default name does
                           // not pass through here and has to stay in the list.
                           scenario_ = text;
                           return findTraceScenario(text) != nullptr;
                         }),
             textOption(command, "--expect", "needs a file name", expectPath_),
             textOption(command, "-o,--out", "needs a file name", outPath_), timeoutOption(command, timeout_),
             memoryLimitOption(command)};
  }

  // The library is loaded only in a child; this process reports and writes the transcript.
  int run() override {
    TextFileFromChild parent(outPath_, roles());
    // Without -o there is no file to take over, so the description gets a null pointer; otherwise
    // it points at the local parent, which has to live until runInChild returns.
    const CommandChild child{library_, timeout_, 0, outPath_.empty() ? nullptr : &parent, nullptr,
                             isStandardStream(outPath_)};
    return runInChild(child, [this](LibraryVisit& visit) { return work(visit); });
  }

  // The checks that need no library come first, so a repeated option or an unreadable --expect
  // file ends the command before the scenario runs.
  int work(LibraryVisit& visit) {
    if (library_.empty()) return usage("which library? (see modhost trace --help)");
    if (const std::string why = givenMoreThanOnce(once_); !why.empty()) return usage(why);
    if (const std::string why = roles().check(); !why.empty()) return usage(why);
    std::string expected;
    if (!expectPath_.empty())
      if (const std::string why = readTextFile(expectPath_, expected); !why.empty())
        return complain("trace: " + expectPath_ + ": " + why, kExitFailed);
    std::string text;
    if (const int failed = transcript(visit, text)) return failed;
    if (!outPath_.empty()) {
      sendTextFile(text);  // what follows is heard only once the parent has the file in place
    } else if (expectPath_.empty()) {
      // Reached only with neither -o nor --expect; with --expect alone the result of the
      // comparison is printed, not the transcript.
      reportOut() << text;
    }
    return expectPath_.empty() ? kExitOk : compare(expected, text);
  }

 private:
  FileRoles roles() const {
    FileRoles roles;
    roles.inputs = {{"the library", library_}, {"the --expect transcript", expectPath_}};
    // An empty outPath_ means stdout and is no file, so it is left out of the outputs.
    if (!outPath_.empty()) roles.outputs.push_back(outPath_);
    return roles;
  }

  int transcript(LibraryVisit& visit, std::string& text) {
    visit.step("loading");
    Session session(library_);
    if (const std::string why = unusableLibrary(library_, session); !why.empty()) return complain(why, kExitFailed);
    visit.step("the scenario " + scenario_);
    TraceText trace(reinterpret_cast<const void*>(ModuleHost::callback()));
    session.transcript.listen(&trace);
    trace.note("modhost trace, scenario " + scenario_);
    trace.note("load: the library exports getModuleProperties and makeModule");
    findTraceScenario(scenario_)->run(*session.host, trace);
    // Being declared after session, trace is destroyed before it, so it is detached here;
    // otherwise a call made while the session closes could reach a dead listener.
    session.transcript.listen(nullptr);
    visit.idle();
    text = trace.text();
    return kExitOk;
  }

  int compare(const std::string& expected, const std::string& text) const {
    const std::vector<std::string> want = transcriptLines(expected), got = transcriptLines(text);
    const long at = firstDifference(want, got);
    if (at < 0) {
      writeTraceMatch(reportOut(), expectPath_, got.size());
      return kExitOk;
    }
    writeTraceDifference(reportOut(), want, got, static_cast<size_t>(at), expectPath_);
    return complain(fmt::format("trace: differs from {} at line {}", expectPath_, at + 1), kExitFailed);
  }

  std::string library_, scenario_ = "lifecycle", expectPath_, outPath_, scenarioNeed_;
  // The help text repeats this default, and the two have to change together.
  double timeout_ = 10;
  std::vector<const CLI::Option*> once_;
};
}  // namespace

std::unique_ptr<Command> makeTraceCommand() { return std::make_unique<TraceCommand>(); }
