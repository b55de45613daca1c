#pragma once
// A file modhost reads: opened without waiting on it (a FIFO with no
// writer, a terminal) and read only when it is a regular file, so that no
// input can stall modhost or feed it without end.
#include <cstddef>
#include <cstdint>
#include <string>

// The refusals in the words of every build.
inline constexpr char kNoSuchFile[] = "no such file";
inline constexpr char kIsDirectory[] = "it is a directory";
inline constexpr char kNotRegularFile[] = "it is not a regular file (a FIFO, a device or a socket)";

class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Empty while the file can be read; else one of the refusals above, or
  // the system's reason ("Permission denied").
  const std::string& refusal() const { return refusal_; }
  uint64_t size() const { return size_; }  // when it was opened
  // Up to `most` bytes; 0 at the end, or when the read fails (refusal() says why).
  size_t read(void* into, size_t most);

 private:
  std::string refusal_;
  uint64_t size_ = 0;
  intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows
};

// The file whole into `bytes`. One of more than `limit` bytes, or one that
// grows past it while read, is refused with `tooLarge`. Answers an empty
// text, or why it was not read.
std::string readWholeFile(const std::string& path, uint64_t limit, const std::string& tooLarge, std::string& bytes);
