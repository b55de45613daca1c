// Instances run on threads other than the one that made them, several at
// once, as a host's audio threads run them. Only audio parts, opened on the
// check's own thread: the GUI part and the describing entries share state
// across the library by design.
#include <fmt/format.h>

#include <atomic>
#include <exception>
#include <thread>

#include "host/checks/checks.h"
#include "host/checks/workout.h"
#include "host/text/format.h"

namespace {
constexpr int kBlocks = 8;
constexpr int kAtOnce = 4;

// Every audio output sample of every block, as words, and the texts the
// part sent its GUI part.
struct Written {
  std::vector<uint32_t> samples;
  std::vector<std::string> texts;
};

void stream(Instance& instance, Written& written) {
  for (int block = 0; block < kBlocks; ++block) {
    streamBlocks(instance, 1);
    for (HostPin& pin : instance.pins())
      if (pin.audio && pin.output)
        for (int k = 0; k < instance.blockSize(); ++k) written.samples.push_back(wordOf(pin.data()[k]));
  }
  written.texts = instance.textsSent();
}

// Where `got` first differs from `expected`, in the user's words; empty: nowhere.
std::string difference(const Written& expected, const Written& got) {
  const size_t perBlock = expected.samples.size() / kBlocks;
  for (size_t k = 0; k < expected.samples.size(); ++k)
    if (k >= got.samples.size() || got.samples[k] != expected.samples[k])
      return fmt::format("block {} sample {}", k / perBlock, k % perBlock);
  for (size_t k = 0; k < expected.texts.size(); ++k)
    if (k >= got.texts.size() || got.texts[k] != expected.texts[k]) return fmt::format("text {} to the GUI part", k + 1);
  return got.texts.size() > expected.texts.size() ? fmt::format("text {} to the GUI part", expected.texts.size() + 1)
                                                  : std::string();
}

// Each instance streamed on a thread of its own, all let go at once. An
// exception on a thread (a null entry) comes back to this one.
void streamOnThreads(std::vector<std::unique_ptr<Instance>>& instances, std::vector<Written>& written) {
  std::atomic<bool> go{false};
  std::vector<std::exception_ptr> thrown(instances.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < instances.size(); ++i)
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      try {
        stream(*instances[i], written[i]);
      } catch (...) {
        thrown[i] = std::current_exception();
      }
    });
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& e : thrown)
    if (e) std::rethrow_exception(e);
}

// `count` instances, each in a session of its own (so that no host state is
// shared), opened here and streamed on other threads at once, must write
// what one instance alone, made and streamed here, writes.
void againstOneAlone(CheckContext& c, int count) {
  Session* s = c.load();
  if (s == nullptr) return;
  InstanceSetup setup;
  setup.withGui = false;
  auto alone = openInstance(c, *s, setup);
  if (!alone) return;
  Written expected;
  stream(*alone, expected);
  alone.reset();
  if (expected.samples.empty() && expected.texts.empty())
    return c.skip("the module has no audio output and sends its GUI part no text");

  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<std::unique_ptr<Instance>> instances;
  for (int i = 0; i < count; ++i) {
    sessions.push_back(std::make_unique<Session>(c.libraryPath()));
    if (sessions.back()->host == nullptr) return c.fail(sessions.back()->error());
    // The child's listener tells the parent of calls from one thread only.
    sessions.back()->transcript.listen(nullptr);
    instances.push_back(openInstance(c, *sessions.back(), setup));
    if (!instances.back()) return;
  }
  std::vector<Written> written(instances.size());
  streamOnThreads(instances, written);
  instances.clear();
  for (size_t i = 0; i < written.size(); ++i)
    if (const std::string where = difference(expected, written[i]); !where.empty()) {
      const std::string which = count == 1 ? "an instance" : fmt::format("instance {} of {}", i + 1, count);
      return c.fail(fmt::format("{} run on another thread writes other output than one alone: {}", which, where));
    }
}

void otherThread(CheckContext& c) { againstOneAlone(c, 1); }
void atOnce(CheckContext& c) { againstOneAlone(c, kAtOnce); }
}  // namespace

CheckTable threadChecks() {
  return {Category::Threads,
          {
              {"other-thread", "an instance run on a thread other than its maker's writes what one alone does", otherThread},
              {"at-once", "4 instances run on 4 threads at once each write what one alone does", atOnce},
          }};
}
