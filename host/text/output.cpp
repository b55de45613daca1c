#include "host/text/output.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <locale>
#include <system_error>

#include "host/text/error_text.h"
#if defined(_WIN32)
#include "host/text/utf16_win32.h"
#endif

// No buffer of its own: the C stream's buffer is the only one, so that a
// flush of stdout elsewhere (before a fork, before the library's output is
// diverted) still writes everything.
class Output::Buffer : public std::streambuf {
 public:
  explicit Buffer(Output& owner) : owner_(owner) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    if (owner_.file_ == nullptr) return 0;
    errno = 0;
    const size_t written = std::fwrite(bytes, 1, static_cast<size_t>(count), owner_.file_);
    if (written != static_cast<size_t>(count)) owner_.fail(errno);
    return static_cast<std::streamsize>(written);
  }
  int sync() override {
    if (owner_.file_ == nullptr) return -1;
    errno = 0;
    if (std::fflush(owner_.file_) == 0) return 0;
    owner_.fail(errno);
    return -1;
  }

 private:
  Output& owner_;
};

namespace {
// Not inherited by the processes modhost starts: a library there must not
// reach a report, nor hold the file open once it is to be removed.
std::FILE* create(const std::string& path, int& error) {
  errno = 0;
#if defined(_WIN32)
  std::FILE* file = _wfopen(toUtf16(path).c_str(), L"wbN");
#else
  std::FILE* file = std::fopen(path.c_str(), "wbe");
#endif
  error = errno;
  return file;
}
}  // namespace

Output::Output(std::FILE* file, std::string name, bool standard)
    : file_(file), name_(std::move(name)), standard_(standard), buffer_(std::make_unique<Buffer>(*this)),
      stream_(buffer_.get()) {
  stream_.imbue(std::locale::classic());
}

Output::Output(const std::string& path) : Output(nullptr, path, false) {
  path_ = path;
  int error = 0;
  file_ = create(path, error);
  if (file_ == nullptr) fail(error);
}

Output::~Output() { close(); }

void Output::fail(int error) {
  if (!failure_.empty()) return;
  // A write that stopped short without a reason from the system.
  const std::string why = error != 0 ? errorText(error) : "not every byte was written";
  failure_ = cannotWrite(name_, why);
}

bool Output::close() {
  if (file_ == nullptr) return !failed();
  // A write elsewhere (a flush before a fork) may have failed without our knowing why.
  const bool failedBefore = std::ferror(file_) != 0;
  errno = 0;
  if (std::fflush(file_) != 0) fail(errno);
  if (failedBefore) fail(0);
  // The sanitizers write their report at exit to descriptor 2: standard error stays open.
  if (file_ != stderr) {
    errno = 0;
    if (std::fclose(file_) != 0) fail(errno);
  }
  file_ = nullptr;
  if (failed() && !standard_) {
    const std::filesystem::path name(std::u8string(path_.begin(), path_.end()));
    std::error_code ignored;
    if (std::filesystem::is_regular_file(name, ignored)) std::filesystem::remove(name, ignored);
  }
  return !failed();
}

// Never destroyed: std::cout and std::cerr are flushed after every static object has gone.
Output& Output::standard(std::FILE* file, const char* name, std::ostream& stream) {
  auto* output = new Output(file, name, true);
  stream.rdbuf(output->buffer_.get());
  return *output;
}

Output& standardOutput() {
  static Output& out = Output::standard(stdout, "standard output", std::cout);
  return out;
}

Output& standardError() {
  static Output& err = Output::standard(stderr, "standard error", std::cerr);
  return err;
}

std::string cannotWrite(const std::string& name, const std::string& why) {
  // A reason from elsewhere may end its line itself (Windows' texts end in CR LF).
  const size_t end = why.find_last_not_of(" \r\n");
  return "cannot write to " + name + ": " + why.substr(0, end == std::string::npos ? 0 : end + 1);
}
