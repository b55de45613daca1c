#pragma once
// Sets an environment variable (null: unsets it) for one scope, then puts
// back what was there. On Windows through the C runtime, whose copy is the
// one getenv reads, in this program and in the libraries it loads.
#include <cstdlib>
#include <string>

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    hadValue_ = before != nullptr;
    if (hadValue_) saved_ = before;
    set(value);
  }
  ~ScopedEnvironment() { set(hadValue_ ? saved_.c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void set(const char* value) {
#ifdef _WIN32
    // "NAME=" removes the variable.
    _putenv((name_ + "=" + (value != nullptr ? value : "")).c_str());
#else
    if (value != nullptr) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }
  std::string name_;
  std::string saved_;
  bool hadValue_ = false;
};
