#pragma once

// The dark and light palettes, built together once from the tokens.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velk/theme/tokens.hpp"

namespace velk::theme {

enum class Mode : std::uint8_t { Dark = 0, Light = 1 };

struct Palette {
  Mode mode = Mode::Dark;
#define VELK_THEME_FIELD(field, name) Rgb field;
  VELK_THEME_TOKENS(VELK_THEME_FIELD)
#undef VELK_THEME_FIELD

  // The colour fields in token order.
  static constexpr std::array<Rgb Palette::*, TOKEN_COUNT> FIELDS = {
#define VELK_THEME_MEMBER(field, name) &Palette::field,
      VELK_THEME_TOKENS(VELK_THEME_MEMBER)
#undef VELK_THEME_MEMBER
  };

  // By position in the token order.
  [[nodiscard]] const Rgb& operator[](std::size_t i) const { return this->*FIELDS[i]; }
  Rgb& operator[](std::size_t i) { return this->*FIELDS[i]; }
  // By document name ("rule-strong"); null for a name that is no token.
  [[nodiscard]] const Rgb* find(std::string_view name) const {
    std::size_t i = token_index(name);
    return i < TOKEN_COUNT ? &(*this)[i] : nullptr;
  }
};

namespace detail {
std::array<Palette, 2> build_palettes();
}

// The light palette when `light` is set, else the dark one. Both are built
// by the first call, whatever the flag, and then shared read-only; a lookup
// is a check of the guard and a reference.
inline const Palette& palette(bool light) {
  static const std::array<Palette, 2> pair = detail::build_palettes();
  return pair[light ? 1 : 0];
}

}  // namespace velk::theme
