/*
 * Renders one ModuleInfo either as aligned text or as a JSON object. The helpers in the unnamed
 * namespace turn single values into the wording of one form or the other, and both forms share the
 * datatype, direction, flag and default-volts helpers. The text goes straight to the stream: the
 * file's own rows, the module's fields, then a pin table whose column widths are measured before a
 * row is printed. The JSON is first built whole in a string, because writeJsonLibraries takes
 * finished objects and puts them under the tool.
 */
#include "host/reports/info_report.h"

#include <fmt/format.h>

#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "host/text/volts.h"
#include "host/text/format.h"

namespace {
std::string datatypeName(PinDatatype type) {
  switch (type) {
    case PinDatatype::Short: return "short";
    case PinDatatype::Text: return "text";
    case PinDatatype::Bool: return "bool";
    case PinDatatype::Audio: return "audio";
    case PinDatatype::Float: return "float";
    case PinDatatype::Int: return "int";
  }
  // The code comes from the module and may match none of the cases above. The number is then kept
  // for the reader: an unmatched 42 becomes "type 42".
  return fmt::format("type {}", static_cast<int32_t>(type));
}

const char* direction(const ListedPin& p) { return p.properties.direction == PinDirection::Out ? "out" : "in"; }

// Both arguments are evaluated before the call, present or not, so a caller must be able to build
// the text even when the answer will be null.
std::string orNull(bool present, const std::string& text) { return present ? text : "null"; }

// The bits the framework gives a meaning, by name; the others reach the host as they are.
constexpr std::pair<uint32_t, const char*> kPinFlagNames[] = {
    {PinFlags::AutoDuplicate, "AutoDuplicate"}, {PinFlags::GuiPin, "GuiPin"}, {PinFlags::DualPin, "DualPin"}};

// Names come in the table's order. Bits without a name are dropped here, which is why the JSON
// also carries the raw flags number.
std::vector<std::string> pinFlagNames(uint32_t flags) {
  std::vector<std::string> names;
  for (const auto& [bit, name] : kPinFlagNames)
    if (flags & bit) names.push_back(name);
  return names;
}

// "GuiPin", "AutoDuplicate 0x200" (bits without a name in hex), "-" for none.
std::string pinFlagsText(uint32_t flags) {
  std::string text;
  for (const std::string& name : pinFlagNames(flags)) text += (text.empty() ? "" : " ") + name;
  // Clearing each named bit, set or not, leaves the unnamed ones; when nothing is left no hex is
  // added.
  uint32_t other = flags;
  for (const auto& [bit, name] : kPinFlagNames) other &= ~bit;
  if (other != 0) text += (text.empty() ? "" : " ") + fmt::format("0x{:X}", other);
  return text.empty() ? "-" : text;
}

std::string jsonList(const std::vector<std::string>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + jsonString(items[i]);
  return text + "]";
}

// The file's version and the product's, the file's name and what it is:
// "2.0.0.0, product 1.0.0.0 (FX_Gain.sep, ...)".
std::string versionLine(const ModuleInfo& info) {
  // A read error replaces the whole line, as the other version fields then have nothing to tell.
  if (!info.versionError.empty()) return "unreadable: " + info.versionError;
  const VersionResource& v = info.version;
  // The numeric versions win over the strings of the same resource, which serve when it has no
  // numbers.
  std::string text = v.hasNumbers ? versionText(v.fileVersion) : printable(v.text("FileVersion"));
  const std::string product = v.hasNumbers ? versionText(v.productVersion) : printable(v.text("ProductVersion"));
  // A missing file version becomes "-" so that the product's is not taken for it: "-, product
  // 1.0".
  if (!product.empty()) text = (text.empty() ? "-" : text) + ", product " + product;
  std::string about;
  for (const char* key : {"OriginalFilename", "FileDescription"})
    if (const std::string value = v.text(key); !value.empty()) about += (about.empty() ? "" : ", ") + printable(value);
  return (text.empty() ? "-" : text) + (about.empty() ? "" : " (" + about + ")");
}

// Gives one of three shapes, tested in this order: an object with just "error", null when there is
// no version resource, or the versions with all their strings.
std::string versionJson(const ModuleInfo& info) {
  if (!info.versionError.empty()) return fmt::format("{{\"error\": {}}}", jsonString(info.versionError));
  const VersionResource& v = info.version;
  if (!v.present) return "null";
  std::string strings;
  for (const auto& [key, value] : v.strings)
    strings += fmt::format("{}{}: {}", strings.empty() ? "" : ", ", jsonString(key), jsonString(value));
  // In fmt a doubled brace prints one brace, so the run of braces at the end is the strings
  // object's pair around its field, then the outer object's close.
  return fmt::format("{{\"fileVersion\": {}, \"productVersion\": {}, \"strings\": {{{}}}}}",
                     orNull(v.hasNumbers, jsonString(versionText(v.fileVersion))),
                     orNull(v.hasNumbers, jsonString(versionText(v.productVersion))), strings);
}

// An audio pin's default is volts a host feeds as volts / 10; other pins' texts are what they say.
std::optional<double> defaultVolts(const ListedPin& p) {
  if (!p.hasDefault || p.properties.datatype != PinDatatype::Audio) return std::nullopt;
  return volts::ofText(p.defaultValue);
}

std::string defaultText(const ListedPin& p) {
  // Volts are shown for an audio default that yields them; other defaults are quoted. An empty
  // default therefore reads as two quotes, while a pin without one reads "-".
  if (const std::optional<double> v = defaultVolts(p)) return volts::describe(volts::toSample(*v));
  return p.hasDefault ? "\"" + printable(p.defaultValue) + "\"" : "-";
}

std::string defaultJson(const ListedPin& p) {
  // Answers three members without braces, to be spliced into the pin's object. The text is kept as
  // written; volts and sample are null unless the default is audio volts, where 5 V gives a sample
  // of 0.5. The conditionals keep an empty optional from being dereferenced, since orNull's
  // arguments are evaluated regardless.
  const std::optional<double> v = defaultVolts(p);
  return fmt::format("\"default\": {}, \"defaultVolts\": {}, \"defaultSample\": {}",
                     orNull(p.hasDefault, jsonString(p.defaultValue)), orNull(v.has_value(), v ? formatDouble(*v) : ""),
                     orNull(v.has_value(), v ? formatFloat(volts::toSample(*v)) : ""));
}

// The label is padded to 13 columns, so an empty label indents a continuation row to line up under
// the first.
void field(std::ostream& out, const char* label, const std::string& text) {
  out << fmt::format("{:<13}{}\n", label, text);
}

}  // namespace

void writeInfoJson(std::ostream& report, const Tool& tool, const ModuleInfo& info) {
  const Description& d = info.description;
  std::ostringstream out;
  // Flags and framework version are null when the module did not write them, which keeps that
  // apart from a written 0.
  out << fmt::format(
      "{{\n  \"library\": {},\n  \"version\": {},\n  \"name\": {},\n  \"identifier\": {},\n  \"about\": {},\n"
      "  \"flags\": {},\n  \"frameworkVersion\": {},\n  \"exports\": {},\n  \"audioMagic\": {},\n  \"guiPart\": {},\n"
      "  \"pins\": [",
      jsonString(info.library), versionJson(info), jsonString(d.name), jsonString(d.identifier), jsonString(d.about),
      orNull(d.flagsWritten, fmt::format("{}", d.flags)), orNull(d.versionWritten, fmt::format("{}", d.frameworkVersion)),
      jsonString(info.exports), info.audioMagic, info.guiPart);
  for (size_t j = 0; j < info.pins.size(); ++j) {
    const InfoPin& row = info.pins[j];
    const ListedPin& p = row.pin;
    // The separator goes before each pin, so none trails the last. A negative hostIndex means the
    // audio part gave the pin no number and becomes null.
    out << fmt::format(
        "{}    {{\"index\": {}, \"hostIndex\": {}, \"name\": {}, \"direction\": \"{}\", \"datatype\": {}, "
        "\"datatypeCode\": {}, {}, \"flags\": {}, \"flagNames\": {}}}",
        j ? ",\n" : "\n", j, orNull(row.hostIndex >= 0, fmt::format("{}", row.hostIndex)), jsonString(p.name),
        direction(p), jsonString(datatypeName(p.properties.datatype)), static_cast<int32_t>(p.properties.datatype),
        defaultJson(p), p.properties.flags, jsonList(pinFlagNames(p.properties.flags)));
  }
  // Without pins the array closes on the line that opened it, as "[]".
  out << (info.pins.empty() ? "]\n}\n" : "\n  ]\n}\n");
  writeJsonLibraries(report, tool, {out.str()});
}

void writeFileText(std::ostream& out, const ModuleInfo& info) {
  field(out, "library", info.library);
  if (info.version.present || !info.versionError.empty()) field(out, "version", versionLine(info));
}

void writeInfoText(std::ostream& out, const ModuleInfo& info) {
  const Description& d = info.description;
  // This lambda hides the function of the same name, so the call inside needs the leading :: to
  // reach it.
  auto field = [&](const char* label, const std::string& text) { ::field(out, label, text); };
  writeFileText(out, info);
  field("name", printable(d.name));
  field("identifier", printable(d.identifier));
  // One row per line of the about text, the label on the first.
  size_t at = 0;
  const char* label = "about";
  // The test comes last so that an empty about text still gets its labelled row.
  do {
    const size_t end = d.about.find('\n', at);
    // On the last line `end` is npos and the length is huge; substr cuts it to what remains. For
    // "a\nb" the rows start at 0 and 2. After a trailing newline `at` equals the size, which
    // substr allows, and an empty row is printed.
    field(label, printable(d.about.substr(at, end - at)));
    at = end == std::string::npos ? end : end + 1;
    label = "";
  } while (at != std::string::npos);
  field("flags", d.flagsWritten ? formatHex(d.flags) : "(not written)");
  field("framework", d.versionWritten ? fmt::format("{}", d.frameworkVersion) : "(not written)");
  field("exports", printable(info.exports));
  field("audio magic", formatHex(info.audioMagic));
  field("GUI part", info.guiPart ? "yes" : "no");
  out << fmt::format("\npins: {} listed, {} numbered by the audio part\n", info.pins.size(), info.numbered());
  if (info.pins.empty()) return;
  // The widths start at the lengths of the headings "name" and "default", so short values cannot
  // make a column narrower than its heading.
  size_t nameWidth = 4;
  size_t defaultWidth = 7;
  for (const InfoPin& r : info.pins) {
    nameWidth = std::max(nameWidth, printable(r.pin.name).size());
    defaultWidth = std::max(defaultWidth, defaultText(r.pin).size());
  }
  const auto row = [&](const std::string& list, const std::string& host, const std::string& name, const char* dir,
                       const std::string& type, const std::string& value, const std::string& flags) {
    // A nested {} takes its width from the argument after the value, so each width must directly
    // follow its text in the list. The 2 added keeps a gap after the longest entry.
    out << fmt::format("  {:<6}{:<6}{:<{}}{:<5}{:<10}{:<{}}{}\n", list, host, name, nameWidth + 2, dir, type, value,
                       defaultWidth + 2, flags);
  };
  row("list", "host", "name", "dir", "datatype", "default", "flags");
  for (size_t j = 0; j < info.pins.size(); ++j) {
    const ListedPin& p = info.pins[j].pin;
    const int host = info.pins[j].hostIndex;
    row(fmt::format("{}", j), host >= 0 ? fmt::format("{}", host) : "-", printable(p.name), direction(p),
        datatypeName(p.properties.datatype), defaultText(p), pinFlagsText(p.properties.flags));
  }
}
