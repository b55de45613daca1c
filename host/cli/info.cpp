// modhost info: the module's description and its pin list.
#include <iostream>
#include <sstream>

#include "framework/abi/audio_ops.h"
#include "framework/abi/gui_ops.h"
#include "host/cli/cli.h"
#include "host/isolation/crash_guard.h"
#include "host/text/format.h"
#include "host/hosting/instance.h"
#include "host/hosting/session.h"

namespace {
const char kHelp[] =
    "usage: modhost info LIB [--json]\n"
    "\n"
    "Loads the module library LIB and prints what it describes: name,\n"
    "identifier, about text, flags, framework version, whether it has a GUI\n"
    "part, and its pins with the host index the audio part gives each.\n"
    "\n"
    "  --json   the same as one JSON object\n";

std::string datatypeName(int32_t code) {
  switch (code) {
    case 0: return "short";
    case 1: return "text";
    case 4: return "bool";
    case 5: return "audio";
    case 6: return "float";
    case 8: return "int";
    default: return "type " + formatInt(code);
  }
}

struct PinRow {
  ListedPin pin;
  int hostIndex;  // -1: the audio part gives it no number
};

std::string pad(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}
}  // namespace

int infoCommand(const Args& args) {
  std::string path;
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return kExitOk;
    }
    if (a == "--json") {
      json = true;
    } else if (a.rfind("-", 0) == 0) {
      return complain("info: unknown option '" + a + "' (see modhost info --help)", kExitUsage);
    } else if (path.empty()) {
      path = a;
    } else {
      return complain("info: one library at a time ('" + a + "' is one too many)", kExitUsage);
    }
  }
  if (path.empty()) return complain("info: which library? (see modhost info --help)", kExitUsage);

  guardLibraryVisit();
  Session session(path);
  std::string why = session.loadError;
  // The loader's reason may start with the path again.
  for (const std::string& prefix : {path + ": ", "./" + path + ": "})
    if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
  if (!why.empty()) return complain(path + ": not a loadable library: " + why, kExitFailed);
  if (!session.host) return complain(path + ": not a module library: it does not export getModuleProperties and makeModule", kExitFailed);
  Library& library = session.library;
  ModuleHost& host = *session.host;

  ExportTable exports;
  std::string exportList;
  if (library.readExports(exports).empty())
    for (const ExportEntry& e : exports.entries)
      exportList += (exportList.empty() ? "" : ", ") + (e.name.empty() ? "#" + formatInt(e.ordinal) : e.name) +
                    (e.ordinal > 0 && !e.name.empty() ? " @" + formatInt(e.ordinal) : "");
  if (!exports.directoryName.empty()) exportList += " (directory " + exports.directoryName + ")";

  setCrashStep("getModuleProperties");
  const Description d = host.description();
  if (d.answer != 1) return complain(path + ": getModuleProperties(0) answered " + formatInt(d.answer) + ", not 1", kExitFailed);
  setCrashStep("makeModule and the pin list");
  std::vector<PinRow> rows;
  uint32_t magic = 0;
  bool gui = false;
  {
    Instance instance(host);
    if (!instance.create(true)) return complain(path + ": makeModule(0, 1, ...) answered null", kExitFailed);
    magic = instance.audio()->magic;
    gui = instance.gui() != nullptr;
    int next = 0;
    for (const ListedPin& pin : instance.listPins()) rows.push_back({pin, pin.audioSide ? next++ : -1});
  }
  endLibraryVisit();
  int numbered = 0;
  for (const PinRow& r : rows) numbered += r.hostIndex >= 0;

  std::ostringstream out;
  out.imbue(std::locale::classic());
  if (json) {
    out << "{\n  \"library\": " << jsonString(path) << ",\n  \"name\": " << jsonString(d.name)
        << ",\n  \"identifier\": " << jsonString(d.identifier) << ",\n  \"about\": " << jsonString(d.about)
        << ",\n  \"flags\": " << (d.flagsWritten ? formatInt(d.flags) : "null")
        << ",\n  \"frameworkVersion\": " << (d.versionWritten ? formatInt(d.frameworkVersion) : "null")
        << ",\n  \"exports\": " << jsonString(exportList) << ",\n  \"audioMagic\": " << formatInt(magic) << ",\n  \"guiPart\": " << (gui ? "true" : "false")
        << ",\n  \"pins\": [";
    for (size_t j = 0; j < rows.size(); ++j) {
      const ListedPin& p = rows[j].pin;
      out << (j ? ",\n" : "\n") << "    {\"index\": " << j << ", \"hostIndex\": "
          << (rows[j].hostIndex >= 0 ? formatInt(rows[j].hostIndex) : "null") << ", \"name\": " << jsonString(p.name)
          << ", \"direction\": \"" << (p.properties.direction == PinDirection::Out ? "out" : "in")
          << "\", \"datatype\": " << jsonString(datatypeName(static_cast<int32_t>(p.properties.datatype)))
          << ", \"datatypeCode\": " << static_cast<int32_t>(p.properties.datatype)
          << ", \"default\": " << (p.hasDefault ? jsonString(p.defaultValue) : "null")
          << ", \"flags\": " << p.properties.flags << "}";
    }
    out << (rows.empty() ? "]\n}\n" : "\n  ]\n}\n");
  } else {
    out << pad("library", 13) << path << "\n" << pad("name", 13) << printable(d.name) << "\n"
        << pad("identifier", 13) << printable(d.identifier) << "\n";
    std::string about = d.about;
    size_t at = 0;
    bool firstLine = true;
    do {
      const size_t end = about.find('\n', at);
      out << pad(firstLine ? "about" : "", 13) << printable(about.substr(at, end - at)) << "\n";
      at = end == std::string::npos ? end : end + 1;
      firstLine = false;
    } while (at != std::string::npos);
    out << pad("flags", 13) << (d.flagsWritten ? formatHex(d.flags) : "(not written)") << "\n"
        << pad("framework", 13) << (d.versionWritten ? formatInt(d.frameworkVersion) : "(not written)") << "\n"
        << pad("exports", 13) << printable(exportList) << "\n"
        << pad("audio magic", 13) << formatHex(magic) << "\n"
        << pad("GUI part", 13) << (gui ? "yes" : "no") << "\n\n"
        << "pins: " << rows.size() << " listed, " << numbered << " numbered by the audio part\n";
    if (!rows.empty()) {
      size_t nameWidth = 4;
      for (const PinRow& r : rows) nameWidth = std::max(nameWidth, printable(r.pin.name).size());
      out << "  " << pad("list", 6) << pad("host", 6) << pad("name", nameWidth + 2) << pad("dir", 5)
          << pad("datatype", 10) << pad("default", 9) << "flags\n";
      for (size_t j = 0; j < rows.size(); ++j) {
        const ListedPin& p = rows[j].pin;
        out << "  " << pad(formatInt(static_cast<int64_t>(j)), 6)
            << pad(rows[j].hostIndex >= 0 ? formatInt(rows[j].hostIndex) : "-", 6)
            << pad(printable(p.name), nameWidth + 2) << pad(p.properties.direction == PinDirection::Out ? "out" : "in", 5)
            << pad(datatypeName(static_cast<int32_t>(p.properties.datatype)), 10)
            << pad(p.hasDefault ? "\"" + printable(p.defaultValue) + "\"" : "-", 9) << formatHex(p.properties.flags)
            << "\n";
      }
    }
  }
  std::cout << out.str();
  return kExitOk;
}
