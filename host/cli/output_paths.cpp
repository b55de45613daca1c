/*
 * Compares output paths with input paths, so that a clash is found before anything is written, and
 * answers small questions about a path's spelling. Paths travel as UTF-8 strings and become
 * filesystem paths only for the comparison; no state is kept.
 */
#include "host/cli/output_paths.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace {
// Through u8string the bytes are read as UTF-8 on Windows too, not in the ANSI code page.
std::filesystem::path utf8Path(const std::string& text) { return std::u8string(text.begin(), text.end()); }

// The same file by identity where both exist (links, other spellings), else by normalised path.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(utf8Path(a), utf8Path(b), ec) && !ec) return true;
  // Unlike canonical, this accepts an output that does not exist yet.
  const auto ca = std::filesystem::weakly_canonical(utf8Path(a), ec);
  if (ec) return false;
  const auto cb = std::filesystem::weakly_canonical(utf8Path(b), ec);
  return !ec && ca == cb;
}
}  // namespace

std::string outputClash(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs)
    if (sameFile(output, input)) return "names " + input + ", a file modhost reads: it would be overwritten";
  return "";
}

std::string extensionOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool isStandardStream(const std::string& path) { return path == "-"; }

std::string shownInput(const std::string& path) { return isStandardStream(path) ? "standard input" : path; }

std::string shownOutput(const std::string& path) { return isStandardStream(path) ? "standard output" : path; }
