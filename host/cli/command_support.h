#pragma once
// What the commands that run a module (render, curve, trace) share: strict
// numbers, the library loaded as a host loads it, pins by name, and output
// paths that are checked before anything is written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/command.h"
#include "host/hosting/instance.h"
#include "host/hosting/session.h"

class LibraryVisit;

// A finite decimal number, the whole text, in any locale ("1e3" and "-0.5" too).
bool parseNumber(const std::string& text, double& value);
// A whole number from `low` to `high`, plain decimal digits with an optional minus.
bool parseWhole(const std::string& text, int64_t low, int64_t high, int64_t& value);

// A text option that must not be empty ("-o,--out" with need "needs a file name").
CLI::Option* textOption(CLI::App& command, const char* name, const char* need, std::string& into);
// An option that may come many times, each value one item; `parse` answers
// why a text is no item, or an empty text when it fills one. `need` is what
// it says given no value ("needs NAME=VALUE").
template <class Item, class Parse>
CLI::Option* repeatedOption(CLI::App& command, const char* name, const char* need, std::vector<Item>& into,
                            Parse parse) {
  return command
      .add_option_function<std::vector<std::string>>(
          name,
          [&into, name, parse](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) {
              Item item;
              if (const std::string why = parse(text, item); !why.empty()) throw CLI::ValidationError(name, why);
              into.push_back(item);
            }
          },
          need)
      ->allow_extra_args(false);
}
// --timeout: seconds above 0 and at most 3600, the time limit of each call into the library.
CLI::Option* timeoutOption(CLI::App& command, double& seconds);
// --memory-limit BYTES (K, M or G after the number: binary units): what a
// child and each process it starts may map.
CLI::Option* memoryLimitOption(CLI::App& command);

// Why the library did not load, without the path the loader may start with; empty when it loaded.
std::string loadFailure(const std::string& path, const Session& session);
// Empty when the session holds a module library, else the one line that says why not.
std::string unusableLibrary(const std::string& path, const Session& session);

// Each a step of the visit: the module's description, then the instance
// created (with its GUI part when asked) and its pins listed. Answers why
// the library cannot be used, or an empty text.
std::string describeModule(LibraryVisit& visit, Session& session, Instance& instance, bool withGui,
                           Description& description, std::vector<ListedPin>& pins);

// The module's listed pins by name, as info prints them.
int findPin(const std::vector<ListedPin>& pins, const std::string& name);
std::string pinNames(const std::vector<ListedPin>& pins);  // "Input, Output, ..."
// The host index of each listed pin (-1 where the audio part gives it none).
std::vector<int> hostIndices(const std::vector<ListedPin>& pins);
// A pin's default text read as volts, as the sample a host feeds (5 V: 0.5); 0 where it is none.
float defaultValue(const ListedPin& pin);

// Files a command reads and writes. check() answers the first reason an
// output cannot be written, before anything is: it names an input, or its
// folder is missing, or it is a folder.
struct FileRoles {
  std::vector<std::pair<std::string, std::string>> inputs;  // (what, path)
  std::vector<std::string> outputs;
  std::string check() const;
};

// Writes text to a file whole, or removes what it wrote; answers the line
// that says why it failed ("cannot write to x.svg: ...").
std::string writeTextFile(const std::string& path, const std::string& text);
// Reads a regular file of at most 64 MiB whole; answers why it was not read.
std::string readTextFile(const std::string& path, std::string& text);
