#pragma once
// Every byte modhost writes goes through an Output: standard output,
// standard error or a file it creates. Each write, the last flush and the
// close are checked and the first failure is kept, so that a report that
// never reached its place is not taken for one that did.
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

class Output {
 public:
  // A file created, or emptied, for writing; when it cannot be, failed() says so at once.
  explicit Output(const std::string& path);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The stream writes through this Output; it fails from the first write that does.
  std::ostream& stream() { return stream_; }
  // Writes everything held and closes. A file that did not receive every byte
  // is removed, never left half written (a device or a pipe stays). Answers
  // !failed(); closing again answers the same.
  bool close();
  bool failed() const { return !failure_.empty(); }
  // The line that reports the first failure: "cannot write to standard
  // output: No space left on device", "cannot write to out.svg: ...".
  const std::string& failure() const { return failure_; }

  // std::cout and std::cerr write through these from the first call on.
  friend Output& standardOutput();
  friend Output& standardError();

 private:
  class Buffer;
  Output(std::FILE* file, std::string name, bool standard);
  // One of the standard streams, with `stream` writing through it.
  static Output& standard(std::FILE* file, const char* name, std::ostream& stream);
  void fail(int error);

  std::FILE* file_;
  std::string name_, path_;
  bool standard_;
  std::string failure_;
  std::unique_ptr<Buffer> buffer_;
  std::ostream stream_;
};

Output& standardOutput();
Output& standardError();

// "cannot write to <name>: <why>", the words of every failed output, on one line.
std::string cannotWrite(const std::string& name, const std::string& why);
