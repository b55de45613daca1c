/*
 * Gathers the steps that commands share before, around and after their work with a library:
 * reading typed numbers, saying why a library is unusable, listing its pins and checking file
 * paths. Failures travel as texts, where an empty one means success, so callers test for emptiness
 * and choose the exit code. describeModule needs a session that unusableLibrary has passed, since
 * it uses the session's host unchecked.
 */
#include "host/cli/command_support.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "host/cli/output_paths.h"
#include "host/text/volts.h"
#include "host/isolation/child_process.h"
#include "host/isolation/command_child.h"
#include "host/text/input_file.h"
#include "host/text/output.h"

namespace {
// A transcript of the longest scenario is some hundred kilobytes: a text a
// thousand times that is no transcript, and is read whole, then split into lines.
constexpr uint64_t kMaxTextInput = uint64_t{64} << 20;

// Going through char8_t makes the path read the bytes as UTF-8, whatever the platform's narrow
// encoding is.
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
}  // namespace

bool parseNumber(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars also reads "inf" and "nan", hence isfinite; the test of `end` refuses trailing text
  // such as "5x".
  return first != last && ec == std::errc() && end == last && std::isfinite(value);
}

bool parseWhole(const std::string& text, int64_t low, int64_t high, int64_t& value) {
  // This looks at the characters only: "5-3" passes here and is refused below, because from_chars
  // stops at the second minus.
  if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

std::string loadFailure(const std::string& path, const Session& session) {
  std::string why = session.loadError;
  // "lib.so: cannot open" becomes "cannot open", so that callers can put the path in front
  // themselves without naming it twice.
  for (const std::string& prefix : {path + ": ", "./" + path + ": "})
    if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
  return why;
}

std::string unusableLibrary(const std::string& path, const Session& session) {
  if (const std::string why = loadFailure(path, session); !why.empty())
    return path + ": not a loadable library: " + why;
  // Asked second: a library that failed to load has its own reason, and this one is for a file
  // that loaded without becoming a host.
  if (!session.host) return path + ": not a module library: it does not export getModuleProperties and makeModule";
  return "";
}

std::string describeModule(LibraryVisit& visit, Session& session, Instance& instance, bool withGui,
                           Description& description, std::vector<ListedPin>& pins) {
  visit.step("getModuleProperties");
  description = session.host->description();
  if (description.answer != 1) return fmt::format("getModuleProperties(0) answered {}, not 1", description.answer);
  visit.step("makeModule and the pin list");
  if (!instance.create(withGui)) return "makeModule(0, 1, ...) answered null";
  pins = instance.listPins();
  return "";
}

int findPin(const std::vector<ListedPin>& pins, const std::string& name) {
  for (size_t j = 0; j < pins.size(); ++j)
    if (pins[j].name == name) return static_cast<int>(j);
  return -1;
}

std::string pinNames(const std::vector<ListedPin>& pins) {
  std::string out;
  for (const ListedPin& p : pins) out += (out.empty() ? "" : ", ") + p.name;
  return out.empty() ? "none" : out;
}

std::vector<int> hostIndices(const std::vector<ListedPin>& pins) {
  std::vector<int> out;
  int next = 0;
  // Only pins on the audio side use up an index: audio, other, audio gives 0, -1, 1.
  for (const ListedPin& p : pins) out.push_back(p.audioSide ? next++ : -1);
  return out;
}

float defaultValue(const ListedPin& pin) {
  const std::optional<double> v = pin.hasDefault ? volts::ofText(pin.defaultValue) : std::nullopt;
  return v ? volts::toSample(*v) : 0.0f;
}

std::string FileRoles::check() const {
  for (const std::string& out : outputs) {
    if (out.empty() || isStandardStream(out)) continue;
    for (const auto& [what, in] : inputs)
      if (!in.empty() && !isStandardStream(in) && !outputClash(out, {in}).empty())
        return out + " is " + what + "; it would be overwritten";
    // With an error_code these queries do not throw; a path that cannot be examined counts as no
    // folder.
    std::error_code error;
    const auto path = pathOf(out);
    if (std::filesystem::is_directory(path, error)) return "cannot write " + out + ": it is a folder";
    auto folder = path.parent_path();
    // A bare file name such as "x.svg" has an empty parent, which is_directory would not accept as
    // the current folder.
    if (folder.empty()) folder = ".";
    if (!std::filesystem::is_directory(folder, error)) return "cannot write " + out + ": no such folder";
  }
  return "";
}

std::string writeTextFile(const std::string& path, const std::string& text) {
  Output file(path);
  file.stream() << text;
  file.close();
  return file.failure();
}

std::string readTextFile(const std::string& path, std::string& text) {
  return readWholeFile(path, kMaxTextInput, fmt::format("larger than {} MiB, more than any text modhost reads",
                                                        kMaxTextInput >> 20),
                       text);
}

CLI::Option* textOption(CLI::App& command, const char* name, const char* need, std::string& into) {
  // The target is captured by reference and must outlive the parse. It is assigned before the
  // test, so a refused empty text has already replaced the old value.
  return valueOption(command, name, need, [&into](const std::string& text) {
    into = text;
    return !text.empty();
  });
}

// A whole number of bytes, or of K, M or G (binary units), within 16M to 4G.
std::optional<uint64_t> parseMemoryLimit(const std::string& text) {
  // At most one character may follow the digits, and a text without leading digits is refused. An
  // empty text gets past this test, leaves `bytes` at 0 and fails the range check at the end.
  const size_t digits = text.find_first_not_of("0123456789");
  if (digits == 0 || (digits != std::string::npos && digits + 1 != text.size()) || text.size() > 12)
    return std::nullopt;
  uint64_t bytes = 0;
  std::from_chars(text.data(), text.data() + (digits == std::string::npos ? text.size() : digits), bytes);
  if (digits != std::string::npos) {
    const std::string units = "KMG";
    const size_t unit = units.find(text[digits]);
    if (unit == std::string::npos) return std::nullopt;
    // K, M and G stand at 0, 1 and 2 in `units`, giving shifts of 10, 20 and 30: "512M" is 512 <<
    // 20, or 536870912 bytes.
    bytes <<= 10 * (unit + 1);
  }
  if (bytes < (uint64_t{16} << 20) || bytes > (uint64_t{4} << 30)) return std::nullopt;
  return bytes;
}

CLI::Option* memoryLimitOption(CLI::App& command) {
  return valueOption(command, "--memory-limit", "needs bytes from 16M to 4G (K, M or G: binary units)",
                     [](const std::string& text) {
                       const std::optional<uint64_t> bytes = parseMemoryLimit(text);
                       // Takes effect during the parse itself; no command keeps the value, so it
                       // must be parsed before a child is started.
                       if (bytes) setChildMemoryLimit(*bytes);
                       return bytes.has_value();
                     });
}

CLI::Option* timeoutOption(CLI::App& command, double& seconds) {
  return valueOption(command, "--timeout", "needs seconds above 0 and at most 3600", [&seconds](const std::string& text) {
    // parseNumber writes `seconds` before the range is tested, so a refused value stays in it;
    // valueOption then throws and ends the parse.
    return parseNumber(text, seconds) && seconds > 0 && seconds <= 3600;
  });
}
