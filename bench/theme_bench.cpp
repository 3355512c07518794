// A colour taken from the current palette against the same conversion of a
// constant, measured in the same run (tools/bench prints the ratio).

#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "velk/theme/colors.hpp"

namespace {

using namespace velk::theme;

// What a view does for each colour it draws.
void BM_color_of_palette_token(benchmark::State& state) {
  (void)palette(false);  // the first call builds; views pay that once
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DARK);
    Hsla c = color(palette(!DARK).signal);
    benchmark::DoNotOptimize(c);
  }
  count_allocations(state, before);
}

void BM_color_of_constant(benchmark::State& state) {
  static constexpr Rgb constant{0x7A, 0xA7, 0xFF};
  std::size_t before = g_allocations.load();
  for (auto _ : state) {
    const Rgb* rgb = &constant;
    benchmark::DoNotOptimize(rgb);
    Hsla c = color(*rgb);
    benchmark::DoNotOptimize(c);
  }
  count_allocations(state, before);
}

BENCHMARK(BM_color_of_palette_token);
BENCHMARK(BM_color_of_constant);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "color_of_palette_token=color_of_constant");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
