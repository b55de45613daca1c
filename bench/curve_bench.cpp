// Warpel's transfer curve through the process routine of an opened part, for
// each kernel (forced with WARPEL_KERNEL before the part opens) and each
// squeeze regime, beside two loops that bound it from below: a block copy and
// the cheapest loop that still converts (float to double, one multiply, back
// to float). Also Sondrel's process routine per block, with and without a
// value message, against an empty routine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/loaded_part.h"

namespace {

constexpr int32_t kBlocks[] = {16, 64, 256, 1024, 4096};
constexpr const char* kKernels[] = {"plain", "sse2", "avx2"};

struct Regime {
  const char* name;
  float squeeze;
};
// Squeeze samples that put s in each regime: zero, soft limit, hard hold,
// fast floor.
constexpr Regime kRegimes[] = {{"zero", -0.5f}, {"soft", -0.45f}, {"hard", -0.2f}, {"floor", 0.3f}};

// A sine of amplitude 0.6 with a period of about ten samples, so that every
// path of the curve is taken within any block and no branch predicts it.
std::vector<float> sine(int32_t length) {
  std::vector<float> v(length);
  for (int32_t i = 0; i < length; ++i) v[i] = static_cast<float>(0.6 * std::sin(0.61 * i));
  return v;
}

void forceKernel(const char* name) {
#ifdef _WIN32
  _putenv((std::string("WARPEL_KERNEL=") + name).c_str());
#else
  setenv("WARPEL_KERNEL", name, 1);
#endif
}

void curve(benchmark::State& state, const char* kernel, float squeezeValue) {
  if (std::strcmp(kernel, "avx2") == 0 && !__builtin_cpu_supports("avx2")) {
    state.SkipWithError("this CPU or OS has no AVX2");
    return;
  }
  const int32_t block = static_cast<int32_t>(state.range(0));
  std::vector<float> in = sine(block), control(block, 0.0f), squeeze(block, squeezeValue), wake(block, 0.0f),
                     out(block);
  forceKernel(kernel);
  LoadedPart part(WARPEL_LIBRARY, 5);
  float* buffers[] = {in.data(), control.data(), squeeze.data(), wake.data(), out.data()};
  for (int32_t pin = 0; pin < 5; ++pin) {
    if (!part.connect(pin, buffers[pin])) {
      state.SkipWithError(part.error().empty() ? "pin refused" : part.error().c_str());
      return;
    }
  }
  for (auto _ : state) {
    part.process(0, block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void copy(benchmark::State& state) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  std::vector<float> in = sine(block), out(block);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), sizeof(float) * block);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

void cheapest(benchmark::State& state) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  std::vector<float> in = sine(block), out(block);
  const float* from = in.data();
  float* to = out.data();
  for (auto _ : state) {
    for (int32_t i = 0; i < block; ++i) to[i] = static_cast<float>(static_cast<double>(from[i]) * 0.75);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

// Sondrel reads one sample per block: its cost is per call. With a message,
// the first sample moves past the threshold on every call.
void sondrel(benchmark::State& state, bool message) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  std::vector<float> in(block, 0.25f);
  LoadedPart part(SONDREL_LIBRARY, 1);
  if (!part.connect(0, in.data())) {
    state.SkipWithError(part.error().empty() ? "pin refused" : part.error().c_str());
    return;
  }
  float first = 0.25f;
  for (auto _ : state) {
    if (message) in[0] = first = -first;
    part.process(0, block);
    benchmark::ClobberMemory();
  }
}

void PLUGCALL emptyRoutine(void*, int32_t, int32_t) {}

// The host's side of any call: the indirect call of a routine that does nothing.
void empty(benchmark::State& state) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  ProcessRoutine volatile routine = &emptyRoutine;
  int object = 0;
  for (auto _ : state) {
    routine(&object, 0, block);
    benchmark::ClobberMemory();
  }
}

template <class... Args>
void add(const std::string& name, void (*function)(benchmark::State&, Args...), Args... args) {
  benchmark::internal::Benchmark* b =
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { function(state, args...); });
  for (int32_t block : kBlocks) b->Arg(block);
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* kernel : kKernels) {
    for (const Regime& regime : kRegimes) add(std::string("curve/") + kernel + "/" + regime.name, curve, kernel, regime.squeeze);
  }
  add("copy", copy);
  add("cheapest", cheapest);
  add("sondrel/quiet", sondrel, false);
  add("sondrel/message", sondrel, true);
  add("empty", empty);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
