#pragma once
// Loads a module library and reads its export surface. The only
// platform-specific piece of the host: dlopen on Linux, LoadLibrary on Windows.
#include <string>
#include <vector>

struct ExportEntry {
  std::string name;  // empty for an export by ordinal only
  int ordinal = 0;   // 0 where the format has no ordinals (ELF)
};

struct ExportTable {
  std::string directoryName;  // the name the export directory gives itself; empty on ELF
  bool hasOrdinals = false;
  std::vector<ExportEntry> entries;
};

class Library {
 public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Answers an empty text on success, else why it failed (one line).
  std::string open(const std::string& path);
  void close();
  bool isOpen() const { return handle_ != nullptr; }
  const void* symbol(const char* name) const;
  const std::string& path() const { return path_; }

  // The functions and data the library exports, read from the file on ELF and
  // from the loaded image on PE. Answers an empty text on success.
  std::string readExports(ExportTable& table) const;

 private:
  void* handle_ = nullptr;
  std::string path_;
};
