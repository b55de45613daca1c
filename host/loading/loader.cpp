#include "host/loading/library_file.h"
#include "host/loading/loader.h"

Library::~Library() { close(); }

std::string Library::open(const std::string& path) {
  close();
  path_ = path;
  LibraryFile file = readLibraryFile(path);
  refused_ = !file.refusal.empty();
  if (refused_) return file.refusal;
  exports_ = std::move(file.exports);
  return load(path);
}

std::string Library::readExports(ExportTable& table) const {
  table = exports_;
  return handle_ != nullptr ? "" : "not loaded";
}
