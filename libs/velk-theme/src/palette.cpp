/*
 * Builds the dark and light palettes by splitting each token's colour pair, and counts the builds
 * for the tests.
 */
#include "velk/theme/palette.hpp"

#include <atomic>

#include "test_hooks.hpp"

namespace velk::theme {

namespace {

std::atomic<std::size_t> builds{0};

}  // namespace

std::array<Palette, 2> detail::build_palettes() {
  builds.fetch_add(1, std::memory_order_relaxed);
  // tokens() doesn't return when the document is unreadable, so no palette is filled from
  // defaults.
  const Colors& colors = tokens().colors;
  std::array<Palette, 2> pair{};
  pair[0].mode = Mode::Dark;
  pair[1].mode = Mode::Light;
  for (std::size_t i = 0; i < TOKEN_COUNT; ++i) {
    pair[0][i] = colors[i].dark;
    pair[1][i] = colors[i].light;
  }
  return pair;
}

std::size_t test_hooks::palette_builds() { return builds.load(std::memory_order_relaxed); }

}  // namespace velk::theme
