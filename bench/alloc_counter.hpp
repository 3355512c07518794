#pragma once

// Counts every allocation of the benchmark program that includes this
// header (in exactly one of its files) and reports it as a counter.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

// GCC takes the free() in the replaced operator delete, once inlined, for a
// mismatch with new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::size_t> g_allocations{0};

// Reports allocations per call beside the time.
[[maybe_unused]] void count_allocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs_per_call"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
