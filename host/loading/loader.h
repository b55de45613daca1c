#pragma once
// Loads a module library and reads its export surface. The only
// platform-specific piece of the host: dlopen on Linux, LoadLibrary on Windows.
#include <string>

#include "host/loading/library_file.h"

class Library {
 public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Reads the file first (readLibraryFile) and loads it only when that
  // accepts it. Answers an empty text on success, else why it failed (one
  // line); refused() tells whether the read step refused it.
  std::string open(const std::string& path);
  bool refused() const { return refused_; }
  void close();
  bool isOpen() const { return handle_ != nullptr; }
  const void* symbol(const char* name) const;
  // What the system loader answered: the dlopen handle, or the HMODULE.
  void* handle() const { return handle_; }
  const std::string& path() const { return path_; }

  // The functions and data the library exports, as the read step found them
  // in the file. Answers an empty text on success.
  std::string readExports(ExportTable& table) const;
  // All the read step found in the file.
  const LibraryFile& file() const { return file_; }

 private:
  std::string load(const std::string& path);
  void* handle_ = nullptr;
  std::string path_;
  bool refused_ = false;
  LibraryFile file_;
};
