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
#include "host/checks/written_output.h"
#include "host/text/format.h"

namespace {
constexpr int kBlocks = 8;
constexpr int kAtOnce = 4;

void stream(Instance& instance, Written& written) {
  for (int block = 0; block < kBlocks; ++block) {
    streamBlocks(instance, 1);
    written.add(instance);
  }
}

// Where `got` first differs from `expected`, in the user's words; empty: nowhere.
std::string difference(const Written& expected, const Written& got) { return firstMismatch(expected, got).where; }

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
  auto alone = openAudioPart(c, session, i);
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
  std::unique_ptr<Instance> instance = openAudioPart(c, *s, 0);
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
    instances.push_back(openAudioPart(c, *sessions.back(), i));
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
