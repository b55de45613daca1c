// modhost's own reads and writes: inputs refused before they are read,
// outputs whose every failure is caught and told in the same words on each build.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#endif

#include "host/text/error_text.h"
#include "host/text/input_file.h"
#include "host/text/output.h"

namespace {

// The running test's name goes into the file name, so tests sharing the folder do not meet each
// other's files. Only the folder is created, not the file. Call it from inside a test: outside
// one, gtest has no current test info to take the name from.
std::string scratch(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / "modhost_io_test";
  std::filesystem::create_directories(dir);
  return (dir / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name)).string();
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and a reader
// can open the file straight after.
void writeBytes(const std::string& path, size_t count) {
  std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

TEST(ErrorText, TheSameEnglishOnEveryBuild) {
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {ENOSPC, "No space left on device"}, {EIO, "Input/output error"},  {EPIPE, "Broken pipe"},
      {EACCES, "Permission denied"},       {EROFS, "Read-only file system"}, {EFBIG, "File too large"},
      {EBADF, "Bad file descriptor"},      {ENOENT, "No such file or directory"}, {123456, "error 123456"},
  };
  // 123456 is no errno value, so that case pins the fallback to the bare number.
  for (const auto& c : cases) EXPECT_EQ(errorText(c.error), c.text) << c.error;
}

// The limit is inclusive: 1000 bytes are read whole, 1001 are refused.
TEST(ReadWholeFile, ReadsUpToTheLimitAndRefusesMore) {
  constexpr uint64_t kLimit = 1000;
  const struct {
    const char* what;
    size_t size;
    const char* refusal;  // empty: read whole
  } cases[] = {
      {"empty", 0, ""},
      {"one below the limit", kLimit - 1, ""},
      {"at the limit", kLimit, ""},
      {"one past the limit", kLimit + 1, "too large"},
  };
  for (const auto& c : cases) {
    const std::string path = scratch(std::to_string(c.size));
    writeBytes(path, c.size);
    std::string bytes;
    EXPECT_EQ(readWholeFile(path, kLimit, "too large", bytes), c.refusal) << c.what;
    // After a refusal nothing is asked of the contents of bytes.
    if (c.refusal[0] == '\0') {
      EXPECT_EQ(bytes, std::string(c.size, 'x')) << c.what;
    }
  }
}

TEST(ReadWholeFile, RefusesWhatIsNoRegularFile) {
  std::string bytes;
  EXPECT_EQ(readWholeFile(scratch("missing"), 10, "too large", bytes), "no such file");
  EXPECT_EQ(readWholeFile(std::filesystem::temp_directory_path().string(), 10, "too large", bytes),
            "it is a directory");
}

TEST(Output, AFileThatCannotBeCreatedFailsAtOnce) {
  // scratch makes its own folder but not this one below it, so the open fails with ENOENT.
  const std::string path = scratch("no-such-folder") + "/out.txt";
  Output out(path);
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(out.failure(), "cannot write to " + path + ": No such file or directory");
  EXPECT_FALSE(out.close());
}

TEST(Output, AWholeFileIsKept) {
  const std::string path = scratch("out.txt");
  Output out(path);
  out.stream() << "line\n";
  // Close before measuring, as buffered text may not have reached the file. The 5 bytes are "line"
  // and a bare newline, so no build may widen it to CR LF.
  EXPECT_TRUE(out.close());
  EXPECT_EQ(out.failure(), "");
  EXPECT_EQ(std::filesystem::file_size(path), 5u);
}

#if !defined(_WIN32)
// Past a file-size limit every write fails: the file is not left half written.
TEST(Output, AFileCutShortIsRemoved) {
  const std::string path = scratch("big.txt");
  // By default SIGXFSZ ends the process; ignored, the write returns EFBIG instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  // Only the soft limit drops, since an unprivileged process could not raise a lowered hard limit
  // again.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool closed = true;
  std::string failure;
  {
    Output out(path);
    out.stream() << std::string(100000, 'x');
    closed = out.close();
    failure = out.failure();
  }
  // The limit holds for the whole process, so it is lifted before the checks below can write any
  // report.
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_FALSE(closed);
  EXPECT_EQ(failure, "cannot write to " + path + ": File too large");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Written bytes that never arrive fail at the last flush at the latest; a device is not removed.
TEST(Output, ADeviceThatTakesNothingFailsAndStays) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  Output out("/dev/full");
  out.stream() << "a short line the C stream holds until the end\n";
  // The line is still in the buffer here, so no write has failed yet; close flushes it and meets
  // ENOSPC.
  EXPECT_FALSE(out.failed());
  EXPECT_FALSE(out.close());
  EXPECT_EQ(out.failure(), "cannot write to /dev/full: No space left on device");
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}
#endif

}  // namespace
