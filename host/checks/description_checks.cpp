// The description record: what getModuleProperties fills and what it leaves alone.
#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/text/format.h"
#include "host/hosting/instance.h"

namespace {
// The bytes are taken as unsigned so that those from 0x80 up pass: 0xE9 is 233, but as a signed
// char it would be negative and count as a control character. Newline and tab are allowed,
// carriage return is not. Empty text passes, so emptiness needs its own test.
bool printableText(const std::string& text) {
  for (unsigned char ch : text)
    if ((ch < 0x20 && ch != '\n' && ch != '\t') || ch == 0x7F) return false;
  return true;
}

void moduleZero(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  const Description d = s->host->describe(0);
  // Any other answer ends the check here, before the texts are looked at.
  if (!c.expect(d.answer == 1, fmt::format("getModuleProperties(0) answered {}, not 1", d.answer))) return;
  // Pairs each field's written flag with a pointer into d, so d has to outlive the table.
  const std::pair<const char*, std::pair<bool, const std::string*>> texts[] = {
      {"name", {d.nameSet, &d.name}}, {"identifier", {d.identifierSet, &d.identifier}}, {"about", {d.aboutSet, &d.about}}};
  for (const auto& [field, value] : texts) {
    // A field that was not written skips its own two tests only; the other fields are still looked
    // at.
    if (!c.expect(value.first, std::string(field) + " was not written")) continue;
    c.expect(!value.second->empty(), std::string(field) + " is empty");
    c.expect(printableText(*value.second), std::string(field) + " holds control characters: \"" + printable(*value.second) + "\"");
  }
}

void otherIndices(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  for (int32_t index : {1, 2, -1, 100}) {
    const Description d = s->host->describe(index);
    const std::string call = fmt::format("getModuleProperties({})", index);
    c.expect(d.answer == 0, fmt::format("{} answered {}, not 0", call, d.answer));
    c.expect(!d.nameSet && !d.identifierSet && !d.aboutSet && !d.flagsWritten,
             call + " wrote the record for a module the library does not have");
  }
}

void reservedWords(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  // Index 0 should be answered and index 1 refused; the reserved words have to survive both.
  for (int32_t index : {0, 1}) {
    const Description d = s->host->describe(index);
    const std::string call = fmt::format("getModuleProperties({})", index);
    c.expect(d.word12Intact, call + " wrote the word at offset 12");
    c.expect(d.wordsBeyond == 0, fmt::format("{} wrote {} words at or beyond offset 24", call, d.wordsBeyond));
  }
}

// Flags and version are compared together with their written marks, so a value written in one call
// and left alone in the next counts as a difference even when the numbers agree.
bool same(const Description& a, const Description& b) {
  return a.answer == b.answer && a.name == b.name && a.identifier == b.identifier && a.about == b.about &&
         a.flags == b.flags && a.flagsWritten == b.flagsWritten && a.frameworkVersion == b.frameworkVersion &&
         a.versionWritten == b.versionWritten;
}

void repeatable(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  const Description first = s->host->describe(0);
  c.expect(same(first, s->host->describe(0)), "a second call describes the module differently");
  {
    // The inner scope ends the instance's life before the last describe. When create fails, close
    // is not called and the comparison runs all the same.
    Instance instance(*s->host);
    if (instance.create()) instance.close();
  }
  c.expect(same(first, s->host->describe(0)), "after an instance was made and closed the description differs");
}

void frameworkVersion(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  const Description d = s->host->describe(0);
  // A missing version warns and ends the check; a written one must be above 0, so 0 or -1 fails.
  if (!d.versionWritten) return c.warn("the framework version was not written");
  c.expect(d.frameworkVersion > 0, fmt::format("the framework version is {}", d.frameworkVersion));
}

void guiFlag(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  const Description d = s->host->describe(0);
  // Unwritten flags count as no GUI flag, whatever d.flags holds.
  const bool flagged = d.flagsWritten && (d.flags & kModuleHasGui) != 0;
  void* gui = s->host->makeModule(0, static_cast<int32_t>(PartKind::Gui), ModuleHost::callback(), 0);
  // The part is made just to see whether there is one, so it is closed through its own dispatcher
  // before the flag and the result are compared.
  if (gui != nullptr) s->host->guiDispatch(static_cast<GuiPlugRecord*>(gui), GuiOp::Close, 0, 0, nullptr, 0.0f);
  if (flagged && gui == nullptr) c.warn("flags say 0x100 (a GUI part) but makeModule(0, 2) answered null");
  if (!flagged && gui != nullptr) c.warn("makeModule(0, 2) made a GUI part but flags lack 0x100");
}
}  // namespace

CheckTable descriptionChecks() {
  return {Category::Description,
          {
              {"module-zero", "getModuleProperties(0) answers 1 with a name, identifier and about text", moduleZero},
              {"other-indices", "other module indices answer 0 and describe nothing", otherIndices},
              {"reserved-words", "the word at offset 12 and everything from offset 24 on stay as the host set them", reservedWords},
              {"repeatable", "every call describes the module alike, also after an instance closed", repeatable},
              {"framework-version", "a framework version is reported (warns when not)", frameworkVersion},
              {"gui-flag", "flag 0x100 is set exactly when there is a GUI part (warns)", guiFlag},
          }};
}
