/*
 * Fills the record in two stages: first what the library file itself tells, so that exports and
 * version are there even when a later step fails, then what the library's own code answers. The
 * calls into that code are announced through `entering` before they run. A description answer
 * other than 1, or a null from creating the instance, ends the gathering with a reason and leaves
 * the pin list empty.
 */
#include "host/jobs/module_info.h"

#include <fmt/format.h>

#include "host/hosting/instance.h"

int ModuleInfo::numbered() const {
  int n = 0;
  for (const InfoPin& p : pins) n += p.hostIndex >= 0;
  return n;
}

namespace {
std::string exportList(const Library& library) {
  ExportTable table;
  std::string list;
  if (library.readExports(table).empty())
    for (const ExportEntry& e : table.entries) {
      if (!list.empty()) list += ", ";
      if (e.name.empty())
        list += fmt::format("#{}", e.ordinal);
      else
        list += e.ordinal > 0 ? fmt::format("{} @{}", e.name, e.ordinal) : e.name;
    }
  if (!table.directoryName.empty()) list += fmt::format(" (directory {})", table.directoryName);
  return list;
}
}  // namespace

std::string gatherModuleInfo(Session& session, ModuleInfo& info, const std::function<void(const char*)>& entering) {
  info.exports = exportList(session.library);
  info.version = session.library.file().version;
  info.versionError = session.library.file().versionError;
  entering("getModuleProperties");
  info.description = session.host->description();
  if (info.description.answer != 1) return fmt::format("getModuleProperties(0) answered {}, not 1", info.description.answer);
  entering("makeModule and the pin list");
  Instance instance(*session.host);
  if (!instance.create(true)) return "makeModule(0, 1, ...) answered null";
  info.audioMagic = instance.audio()->magic;
  info.guiPart = instance.gui() != nullptr;
  // Counts the audio-side pins alone, in list order: audio, other, audio gives 0, -1, 1, and
  // numbered() then answers 2.
  int next = 0;
  for (const ListedPin& pin : instance.listPins()) info.pins.push_back({pin, pin.audioSide ? next++ : -1});
  return "";
}
