/*
 * Checks a library's file before the system loads it; each open starts with close(), and a refusal
 * skips load().
 */
#include "host/loading/loader.h"

Library::~Library() { close(); }

std::string Library::open(const std::string& path) {
  close();
  path_ = path;
  file_ = readLibraryFile(path);
  refused_ = !file_.refusal.empty();
  if (refused_) return file_.refusal;
  return load(path);
}

std::string Library::readExports(ExportTable& table) const {
  table = file_.exports;
  return handle_ != nullptr ? "" : "not loaded";
}
