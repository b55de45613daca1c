#pragma once
// An output file written under a temporary name in its own folder and put in
// place only once whole, so that a run that fails leaves the file that was
// there. Until finish() the temporary file goes with its handle, a crash
// included, where the system allows it (Linux: an unnamed file, Windows: a
// file marked for deletion). A path that names something other than a
// regular file (a device such as /dev/null) is written in place: it is not
// ours to replace.
//
// Writing and putting in place are apart, so that one process can write the
// file and another decide whether it stays: finish() ends the writing,
// commitOutput() or discardOutput() ends the file.
#include <cstddef>
#include <cstdint>
#include <string>

struct StagedOutput {
  std::string path;       // as given, for messages
  std::string target;     // the file replaced: the path with its links resolved
  std::string temporary;  // the name it is written under; empty until it has one
  bool inPlace = false;   // written into the target itself
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an unfinished file is discarded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Answers an empty text, or why the file cannot be made.
  std::string create(const std::string& path);
  // Each answers false once anything failed; error() says why.
  bool write(const void* data, size_t bytes);
  bool seek(int64_t position);
  int64_t position() const { return position_; }
  int64_t size() const { return size_; }
  // On disk and closed; the temporary file now has its name.
  bool finish();
  const std::string& error() const { return error_; }
  const StagedOutput& staged() const { return staged_; }

 private:
  bool fail(const std::string& why);
  // On disk, and with a name where it had none (the platform's part of finish()).
  bool settle();
  void close();

  StagedOutput staged_;
  intptr_t handle_ = -1;  // a descriptor or a HANDLE
  bool unnamed_ = false;  // the temporary file has no name until finish()
  bool open_ = false;
  int64_t position_ = 0, size_ = 0;
  std::string error_;
};

// Puts a finished output in place of its target; answers why not, or an empty text.
std::string commitOutput(const StagedOutput& output);
// Removes the temporary file of an output that is not to be committed.
void discardOutput(const StagedOutput& output);

// ".<name>.<pid>.tmp" beside `target`, and ".<name>.<pid>-<n>.tmp" for the
// n-th further try when that name is taken.
std::string temporaryPathFor(const std::string& target, unsigned long pid, int attempt);
// Where an output really goes: its links resolved, so that a link stays a link.
std::string resolvedTarget(const std::string& path);
