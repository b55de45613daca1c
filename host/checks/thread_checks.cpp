// Instances run on threads other than the one that made them, several at
// once, as a host's audio threads run them. Only audio parts, made, opened
// and closed one at a time: the GUI part, describing the module and closing
// a part may touch state the whole library shares by design.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/calling/fp_environment.h"
#include "host/checks/checks.h"
#include "host/checks/workout.h"
#include "host/text/format.h"

namespace {
constexpr int kBlocks = 8;
constexpr int kAtOnce = 4;

// What a part wrote in a run: each audio output's samples of every block,
// as words, and the texts it sent its GUI part.
struct Written {
  std::vector<std::string> outputs;  // the outputs' names
  std::vector<std::vector<uint32_t>> samples;
  std::vector<std::string> texts;
  int blockSize = 0;
  bool empty() const { return samples.empty() && texts.empty(); }
};

void stream(Instance& instance, Written& written) {
  written.blockSize = instance.blockSize();
  for (size_t p = 0; p < instance.pins().size(); ++p)
    if (instance.pins()[p].audio && instance.pins()[p].output)
      written.outputs.push_back(instance.pinLabel(static_cast<int>(p)));
  written.samples.assign(written.outputs.size(), {});
  for (int block = 0; block < kBlocks; ++block) {
    streamBlocks(instance, 1);
    size_t o = 0;
    for (HostPin& pin : instance.pins())
      if (pin.audio && pin.output) {
        for (int k = 0; k < instance.blockSize(); ++k) written.samples[o].push_back(wordOf(pin.data()[k]));
        ++o;
      }
  }
  written.texts = instance.textsSent();
}

// Where `got` first differs from `expected`, in the user's words; empty: nowhere.
std::string difference(const Written& expected, const Written& got) {
  for (size_t o = 0; o < expected.samples.size(); ++o)
    for (size_t k = 0; k < expected.samples[o].size(); ++k)
      if (o >= got.samples.size() || k >= got.samples[o].size() || got.samples[o][k] != expected.samples[o][k])
        return fmt::format("{} block {} sample {}", expected.outputs[o], k / expected.blockSize,
                           k % expected.blockSize);
  const size_t texts = std::max(expected.texts.size(), got.texts.size());
  for (size_t k = 0; k < texts; ++k)
    if (k >= expected.texts.size() || k >= got.texts.size() || got.texts[k] != expected.texts[k])
      return fmt::format("text {} to the GUI part", k + 1);
  return "";
}

// The inputs of instance `i` of a run: noise of a seed of its own.
InstanceSetup setupOf(const CheckContext& c, int i) {
  InstanceSetup setup;
  setup.withGui = false;
  setup.seed = c.seed() + 2 * static_cast<uint64_t>(i);  // the noise takes odd seeds: keep them apart
  return setup;
}

std::unique_ptr<Instance> openWith(CheckContext& c, Session& session, const InstanceSetup& setup) {
  auto instance = session.createInstance(setup);
  if (!instance) {
    c.fail("makeModule(0, 1, ...) answered null");
    return nullptr;
  }
  instance->open();
  return instance;
}

// `work(i)` on a thread of its own for each i, all let go at once. An
// exception on a thread (a null entry) comes back to this one.
void onThreads(int count, const std::function<void(int)>& work) {
  // A new thread may start in the system's default floating-point
  // environment, not this thread's: each gets the one the lone instances ran
  // in, so that the thread is all that differs.
  const FpEnvironment environment = readFpEnvironment();
  std::atomic<bool> go{false};
  std::vector<std::exception_ptr> thrown(static_cast<size_t>(count));
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      setFpEnvironment(environment);
      while (!go.load()) std::this_thread::yield();
      try {
        work(i);
      } catch (...) {
        thrown[static_cast<size_t>(i)] = std::current_exception();
      }
    });
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& e : thrown)
    if (e) std::rethrow_exception(e);
}

// What instance `i` writes streamed here, alone, then closed.
bool runAlone(CheckContext& c, Session& session, int i, Written& written) {
  auto alone = openWith(c, session, setupOf(c, i));
  if (!alone) return false;
  stream(*alone, written);
  return true;
}

void otherThread(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  Written expected;
  if (!runAlone(c, *s, 0, expected)) return;
  if (expected.empty()) return c.skip("the module has no audio output and sends its GUI part no text");
  // Made and opened here; streamed and closed on another thread, as a host
  // loads on its user-interface thread and runs on its audio thread.
  std::unique_ptr<Instance> instance = openWith(c, *s, setupOf(c, 0));
  if (!instance) return;
  Written got;
  onThreads(1, [&](int) {
    stream(*instance, got);
    instance.reset();
  });
  if (const std::string where = difference(expected, got); !where.empty())
    c.fail("an instance opened on one thread and run on another writes other output than one alone: " + where);
}

// `kAtOnce` instances, each in a session of its own (so that no host state is
// shared) and with inputs of its own, opened here, streamed on as many threads
// at once, closed here: each must write what it writes alone.
void atOnce(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  std::vector<Written> expected(kAtOnce);
  for (int i = 0; i < kAtOnce; ++i)
    if (!runAlone(c, *s, i, expected[static_cast<size_t>(i)])) return;
  if (expected[0].empty()) return c.skip("the module has no audio output and sends its GUI part no text");

  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<std::unique_ptr<Instance>> instances;
  for (int i = 0; i < kAtOnce; ++i) {
    sessions.push_back(std::make_unique<Session>(c.libraryPath()));
    if (sessions.back()->host == nullptr) return c.fail(sessions.back()->error());
    // The parent numbers the calls of one transcript a check; these are not it.
    sessions.back()->transcript.listen(nullptr);
    instances.push_back(openWith(c, *sessions.back(), setupOf(c, i)));
    if (!instances.back()) return;
  }
  std::vector<Written> got(kAtOnce);
  onThreads(kAtOnce, [&](int i) { stream(*instances[static_cast<size_t>(i)], got[static_cast<size_t>(i)]); });
  instances.clear();
  for (size_t i = 0; i < got.size(); ++i)
    if (const std::string where = difference(expected[i], got[i]); !where.empty())
      return c.fail(fmt::format("instance {} of {}", i + 1, kAtOnce) +
                    " run at once on threads of their own writes other output than it does alone: " + where);
}
}  // namespace

CheckTable threadChecks() {
  return {Category::Threads,
          {
              {"other-thread", "an instance opened on one thread, run and closed on another writes what it does alone",
               otherThread},
              {"at-once", "4 instances run on 4 threads at once each write what they do alone", atOnce},
          }};
}
