// The transfer curve over one block, at the control settings that take each
// of its paths.
#include <benchmark/benchmark.h>

#include <vector>

#include "modules/warpel/warpel_audio.h"

namespace {

void curve(benchmark::State& state, float curveValue, float squeezeValue) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  std::vector<float> in(block), control(block), squeeze(block), out(block);
  // Rises from -1 and stops one step short of +1: a block of 64 steps by 0.03125 and ends at
  // 0.96875. One pass thus covers the whole input range at fixed control values.
  for (int32_t i = 0; i < block; ++i) in[i] = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(block);
  control.assign(block, curveValue);
  squeeze.assign(block, squeezeValue);

  // No host is involved: the buffer pointers are set directly, and all four must be set before
  // processStreaming.
  WarpelAudio part(nullptr, 0);
  part.input = in.data();
  part.curve = control.data();
  part.squeeze = squeeze.data();
  part.output = out.data();
  for (auto _ : state) {
    part.processStreaming(0, block);
    // Together these make the output count as observed, so the compiler cannot drop its stores.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * block);
}

}  // namespace

BENCHMARK_CAPTURE(curve, zero_squeeze, 0.0f, -0.5f)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(curve, soft_limit, 0.0f, -0.45f)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(curve, mid_squeeze, 0.0f, 0.0f)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(curve, fast_floor, 0.0f, 0.5f)->Arg(64)->Arg(1024);
