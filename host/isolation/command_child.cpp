#include "host/isolation/command_child.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <streambuf>
#include <vector>

#include <fmt/format.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "host/isolation/child_process.h"
#include "host/isolation/crash_guard.h"
#include "host/isolation/crash_text.h"
#include "host/isolation/data_stream.h"
#include "host/isolation/held_handles.h"
#include "host/isolation/library_output.h"
#include "host/isolation/protocol_messages.h"
#include "host/isolation/runner.h"
#include "host/isolation/sample_ring.h"
#include "host/text/error_text.h"
#include "host/text/format.h"
#include "host/text/report_streams.h"

namespace {
constexpr char kStandardInputName[] = "standard-input";

// Into the child's folder, where standardInputCopy() finds it.
std::string copyStandardInput(const std::string& folder) {
  if (folder.empty()) return "cannot read standard input: no folder for temporary files";
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  const std::filesystem::path path = std::filesystem::path(std::u8string(folder.begin(), folder.end())) / kStandardInputName;
  std::ofstream copy(path, std::ios::binary);
  std::vector<char> buffer(1 << 16);
  size_t got = 0;
  while (copy && (got = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0)
    copy.write(buffer.data(), static_cast<std::streamsize>(got));
  if (std::ferror(stdin)) return fmt::format("cannot read standard input: {}", errorText(errno));
  copy.close();
  if (!copy) return "cannot copy standard input into a temporary file";
  return "";
}

// A stream of modhost's own in the child, as messages of one tag.
class ChannelBuffer : public std::streambuf {
 public:
  explicit ChannelBuffer(Tag tag) : tag_(tag) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~ChannelBuffer() override { sync(); }

 protected:
  // After sync the buffer is empty, so the character that did not fit has room. An eof only
  // flushes, and not_eof turns it into a value that means success.
  int_type overflow(int_type c) override {
    sync();
    if (c != traits_type::eof()) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    // A text message's one field is the text as it is.
    if (pptr() > pbase()) sendMessage(tag_, {std::string_view(pbase(), static_cast<size_t>(pptr() - pbase()))});
    setp(buffer_, buffer_ + sizeof buffer_);
    return 0;
  }

 private:
  Tag tag_;
  char buffer_[1 << 14];
};

// The child's side: the work, its report on the channel, its exit code last.
// std::cout and std::cerr stay the library's: what modhost says goes
// through streams the library does not share.
int serve(const CommandChild& how, const std::function<int(LibraryVisit&)>& work, SampleRing* ring) {
  installCrashGuard(true);
  useSampleRing(ring);
  HeldHandles held;
  ChannelBuffer outBuffer(Tag::Out), errBuffer(Tag::Err);
  std::ostream out(&outBuffer), err(&errBuffer);
  out.imbue(std::locale::classic());
  err.imbue(std::locale::classic());
  const int code = [&] {
    const ReportDiversion diverted(out, err);
    LibraryVisit visit(how.stepSeconds);
    return work(visit);
  }();
  out.flush();
  err.flush();
  sendMessage(ExitMessage{code, held.touched()});
  return code;
}

// The parent's side: what the child says, and how it ended.
class Watch {
 public:
  Watch(const CommandChild& how, SampleRing* ring) : how_(how), ring_(ring) {}
  // Answers false once the child is to be ended: the parent's part refused
  // what it sent, or a stream of its own did not arrive as sent.
  bool take(const ChildMessage& message) {
    std::visit([this](const auto& m) { take(m); }, message);
    return stopped_.empty();
  }
  void clearProgress() const {
    if (how_.progress) how_.progress->clear();
  }
  // The exit code, and the one line when the work was not done.
  int verdict(const ChildEnding& ending) {
    // Whatever ended it then came of that, a message of a crashing copy of it among them.
    if (ending.outOfMemory) return fail(fmt::format("{} during {}", memoryLimitReached(), step()));
    if (!stopped_.empty()) return fail(stopped_, stoppedCode_);
    if (ending.how == ChildEnding::How::Forged) return fail(how_.library + ": wrote to modhost's own channel");
    if (ending.how == ChildEnding::How::Refused) return fail(fmt::format("modhost's child sent {} during {}", ending.text, step()));
    if (exited_) {
      if (!touched_.empty()) return fail(fmt::format("{}: {}", how_.library, touched_));
      if (ending.processesLeft > 0) return fail(fmt::format("{}: started {}", how_.library, processes(ending.processesLeft)));
      return code_;
    }
    if (ending.how == ChildEnding::How::Exited)
      if (const char* loss = channelLoss(ending.code))
        return fail(fmt::format("{}: {} modhost's own channel during {}", how_.library, loss, step()));
    if (!crash_.empty()) return fail(fmt::format("the library crashed during {}: {}", step(), crash_));
    if (timedOut_ || ending.how == ChildEnding::How::TimedOut)
      return fail(fmt::format("the library did not finish {} within {} s{}", step(), formatDouble(how_.stepSeconds),
                              entry_.empty() ? "" : ", calling " + entry_));
    const std::string started = ending.processesLeft > 0 ? ", and had started " + processes(ending.processesLeft) : "";
    switch (ending.how) {
      case ChildEnding::How::Died:
        return fail(fmt::format("the library crashed during {}: killed by {}{}", step(), ending.text, started));
      case ChildEnding::How::Exited:
        return fail(fmt::format("{}: ended the process with {} during {}{}", how_.library, ending.text, step(), started));
      default: return fail(ending.text);
    }
  }

 private:
  void take(const OutMessage& m) {
    clearProgress();
    (how_.reportOnStderr ? std::cerr : std::cout) << m.text << std::flush;
  }
  void take(const ErrMessage& m) {
    clearProgress();
    std::cerr << m.text << std::flush;
  }
  // The child's numbers are not to be trusted: a count that cannot be is dropped.
  void take(const ProgressMessage& m) {
    if (how_.progress && m.total > 0 && m.done >= 0 && m.done <= m.total) how_.progress->update(m.done, m.total);
  }
  void take(const StepMessage& m) { step_ = m.text; }
  void take(const CrashMessage& m) {
    crash_ = crashText(m, symbols_);
    if (!m.step.empty()) step_ = m.step;
  }
  void take(const TimeoutMessage& m) {
    timedOut_ = true;
    entry_ = m.entry;
    if (!m.step.empty()) step_ = m.step;
  }
  void take(const ExitMessage& m) {
    exited_ = true;
    code_ = static_cast<int>(m.code);
    touched_ = m.touched;
  }
  void take(const WorkMessage& m) { stop(how_.parent ? how_.parent->message(m) : unasked(m)); }
  void take(const DataMessage& m) {
    if (!how_.parent) return stop(unasked(m));
    if (m.bytes < 0 || !ring_->take(static_cast<size_t>(m.bytes), bytes_))
      return stop(fmt::format("modhost's child told of {} bytes in one slot during {}", m.bytes, step()));
    streams_[m.stream].take(bytes_);
    stop(how_.parent->data(m.stream, bytes_));
  }
  void take(const DataEndMessage& m) {
    if (!how_.parent) return stop(unasked(m));
    // A stream that sent nothing ends all the same.
    const bool agrees = streams_[m.stream].agrees(m);
    streams_.erase(m.stream);
    if (!agrees)
      return stop(fmt::format("{}: the data for modhost's output did not arrive as modhost's child sent it", how_.library), 1);
    stop(how_.parent->ended(m.stream));
  }
  template <class Other>
  void take(const Other&) {}  // a validate child's
  template <class M>
  std::string unasked(const M&) const {
    return fmt::format("modhost's child sent a {} message during {}", tagName(M::kTag), step());
  }
  // The first line that ends the child, with the command's exit code.
  void stop(const std::string& line, int code = -1) {
    if (line.empty() || !stopped_.empty()) return;
    stopped_ = line;
    stoppedCode_ = code >= 0 ? code : how_.parent ? how_.parent->failureCode : 1;
  }
  std::string step() const { return step_.empty() ? "loading" : step_; }
  static std::string processes(int n) { return fmt::format("{} process{}", n, n == 1 ? "" : "es"); }
  static int fail(const std::string& line, int code = 1) {
    std::cout.flush();
    std::cerr << "modhost: " << line << "\n";
    return code;
  }
  const CommandChild& how_;
  SampleRing* ring_;  // a command's with a parent part
  std::string bytes_;  // the last slot taken
  std::map<std::string, SymbolTable> symbols_;
  std::map<int64_t, DataCheck> streams_;  // begun, not yet ended
  std::string stopped_;
  int stoppedCode_ = 1;
  std::string step_, crash_, entry_, touched_;
  bool timedOut_ = false, exited_ = false;
  int code_ = 1;
};
}  // namespace

LibraryVisit::LibraryVisit(double secondsPerStep) { setStepLimit(secondsPerStep); }

LibraryVisit::~LibraryVisit() { idle(); }

void LibraryVisit::step(const std::string& text) {
  last_ ^= 1;
  texts_[last_] = text;
  setCrashStep(texts_[last_].c_str());
}

void LibraryVisit::idle() { setCrashStep(nullptr); }

void sendProgress(int64_t done, int64_t total) {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last;
  const Clock::time_point now = Clock::now();
  if (now - last < std::chrono::milliseconds(100)) return;
  last = now;
  sendMessage(ProgressMessage{done, total});
}

std::string standardInputCopy() {
  std::error_code error;
  const std::u8string path = (std::filesystem::temp_directory_path(error) / kStandardInputName).u8string();
  return std::string(path.begin(), path.end());
}

void sendWork(const std::string& kind, const std::vector<std::string>& items) { sendMessage(WorkMessage{kind, items}); }

int runInChild(const CommandChild& how, const std::function<int(LibraryVisit&)>& work) {
  // Windows starts modhost again with the same command line: this is it.
  if (joinParent()) {
    std::optional<SampleRing> ring;
    if (how.parent) ring.emplace(handedOver());
    return serve(how, work, ring && ring->ok() ? &*ring : nullptr);
  }
  // A forked child has it too.
  std::optional<SampleRing> ring;
  if (how.parent && !ring.emplace().ok()) {
    std::cerr << "modhost: cannot share memory with modhost's child\n";
    return 1;
  }
  using Clock = ChildProcess::Clock;
  // One deadline for the whole work: the child's own limit per step comes
  // first, this one ends a child that cannot report or keeps talking.
  Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                  how.stepSeconds + how.moreSeconds + kChildGraceSeconds));
  Watch watch(how, ring ? &*ring : nullptr);
  LibraryOutput printed(&std::cerr);
  ChildProcess child;
  child.onMessage = [&](Tag tag, const std::vector<std::string>& fields) {
    const std::optional<ChildMessage> message = decodeMessage(tag, fields);
    if (!message) return child.refuse(fmt::format("a malformed {} message", tagName(tag)));
    if (!watch.take(*message)) child.refuse("what the parent's part refused");
  };
  child.onOutput = [&](const std::string& line) {
    watch.clearProgress();
    printed.line(line);
  };
  ChildLaunch launch;
  launch.body = [&how, &work, &ring] { serve(how, work, ring ? &*ring : nullptr); };
  if (ring) launch.handOver = ring->handles();
  launch.sameCommandLine = true;
  if (how.readsStandardInput)
    launch.prepare = [](const std::string& folder) { return copyStandardInput(folder); };
  const ChildEnding ending = child.run(launch, deadline);
  watch.clearProgress();
  return watch.verdict(ending);
}
