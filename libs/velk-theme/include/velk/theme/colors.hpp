#pragma once

// The appearance flag and the colour accessors the views draw with. All of
// it belongs to the UI thread.

#include <concepts>
#include <cstdint>

#include "velk/theme/palette.hpp"

namespace velk::theme {

// Hue (a fraction of a turn), saturation, lightness and alpha, each 0 to 1.
struct Hsla {
  float h = 0;
  float s = 0;
  float l = 0;
  float a = 1;
  bool operator==(const Hsla&) const = default;
};

// True while the main window is dark; dark until the window says otherwise.
inline bool DARK = true;

// The palette of the current appearance.
inline const Palette& current() { return palette(!DARK); }

// RGB to HSLA in 32-bit floats, alpha 1. Ties go to red, then green.
Hsla color(Rgb rgb);

// The colour with its alpha multiplied by `factor` clamped to 0..1.
Hsla with_opacity(Hsla c, float factor);

Hsla body();
Hsla muted();
Hsla warning();
// "signal" at alpha 0.12 and at 0.3.
Hsla selected();
Hsla text_selection();

// The window's appearance as the toolkit reports it.
enum class Appearance : std::uint8_t { Light, Dark };

// Follows a change of the window's appearance: sets DARK and asks for a
// redraw.
template <std::invocable Redraw>
void observe_appearance(Appearance appearance, Redraw&& redraw) {
  DARK = appearance == Appearance::Dark;
  redraw();
}

}  // namespace velk::theme
