// A star click: Pins::save reads desktop-state.toml of 4 KiB, changes its
// pins and writes it whole; against writing the same final bytes alone.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "velk/core/paths.hpp"
#include "velk/desktop/state.hpp"

namespace {

using namespace velk;

// The two pin lists a star toggles between, and the file each one leaves.
struct StateFile {
  testing::TempDir home;
  std::array<std::vector<std::string>, 2> pins;
  // bytes[i] is the whole file as it stands after pins[i] was saved, other sections included.
  std::array<std::string, 2> bytes;

  StateFile() {
    std::vector<std::string> emoji = {"👍", "🎉", "❤️", "😂", "🚀", "👀"};
    (void)desktop::Recent::save(emoji, home.path());
    (void)desktop::Layout::save(home.path(), 320);
    // The emoji, the layout and this folded section are saved before the pins, so the file holds
    // more than pins when they are changed.
    const std::array<desktop::SidebarSection, 1> folded = {desktop::SIDEBAR_SECTIONS[0]};
    (void)desktop::Folded::save(folded, home.path());
    for (int i = 0; i < 250; ++i) pins[0].push_back(fmt::format("#channel-{:03}", i));
    // The lists differ by one entry: 250 channels, #channel-000 to #channel-249, against the same
    // 250 plus the starred one.
    pins[1] = pins[0];
    pins[1].push_back("#starred-now");
    // Saving list 1 first and list 0 last leaves list 0 on disk. Both benchmarks start with i = 1,
    // so even their first write changes the file.
    for (std::size_t i : {1u, 0u}) {
      (void)desktop::Pins::save(pins[i], home.path());
      bytes[i] = testing::read_text(desktop::state_path(home.path()));
    }
  }
};

void BM_star_click(benchmark::State& state) {
  StateFile f;
  std::size_t i = 1;
  for (auto _ : state) {
    if (!desktop::Pins::save(f.pins[i], f.home.path())) state.SkipWithError("the save failed");
    // Flips 1, 0, 1 and so on, so no save repeats the list already in the file.
    i ^= 1;
  }
  state.counters["file_bytes"] = static_cast<double>(f.bytes[0].size());
}

void BM_atomic_write(benchmark::State& state) {
  StateFile f;
  // Worked out once, so the loop times the write and not the building of the path.
  const std::filesystem::path path = desktop::state_path(f.home.path());
  std::size_t i = 1;
  for (auto _ : state) {
    if (!core::write_file_atomically(path, f.bytes[i])) state.SkipWithError("the write failed");
    i ^= 1;
  }
}

BENCHMARK(BM_star_click)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_atomic_write)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The names are the benchmarks' without BM_, the measured one left and its base right; set
  // before the run because the context is reported when it starts.
  benchmark::AddCustomContext("velk_pairs", "star_click=atomic_write");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
