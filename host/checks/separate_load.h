#pragma once
// The check's library loaded once more, apart from the check's own load: a
// copy of its file in a folder of its own, which the system's loader takes
// for another library, with statics of its own. Parts made here share
// nothing with parts of any other load, so a difference between them is not
// state the library keeps for all its instances.
#include <filesystem>
#include <memory>

#include "host/checks/check.h"

class SeparateLoad {
 public:
  // Fails the check when the copy cannot be made or loaded; session() is then null.
  explicit SeparateLoad(CheckContext& context);
  ~SeparateLoad();
  SeparateLoad(const SeparateLoad&) = delete;
  SeparateLoad& operator=(const SeparateLoad&) = delete;

  Session* session() { return session_.get(); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<Session> session_;
};
