#include "velk/theme/colors.hpp"

#include <algorithm>
#include <cmath>

namespace velk::theme {

Hsla color(Rgb rgb) {
  const float r = static_cast<float>(rgb.r) / 255.0f;
  const float g = static_cast<float>(rgb.g) / 255.0f;
  const float b = static_cast<float>(rgb.b) / 255.0f;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float delta = max - min;
  const float l = (max + min) * 0.5f;
  float s = 0;
  // Rounding can put a fully saturated colour a hair above 1, which QColor refuses.
  if (l != 0.0f && l != 1.0f) s = std::min(1.0f, l < 0.5f ? delta / (2.0f * l) : delta / (2.0f - 2.0f * l));
  float h = 0;
  if (delta != 0.0f) {
    if (max == r) {
      // (g - b) / delta lies in [-1, 1], so taking it modulo 6 is one add.
      h = (g - b) / delta;
      if (h < 0) h += 6.0f;
      h /= 6.0f;
    } else if (max == g) {
      h = ((b - r) / delta + 2.0f) / 6.0f;
    } else {
      h = ((r - g) / delta + 4.0f) / 6.0f;
    }
  }
  return {h, s, l, 1.0f};
}

Hsla with_opacity(Hsla c, float factor) {
  c.a *= std::clamp(factor, 0.0f, 1.0f);
  return c;
}

Hsla body() { return color(current().body); }
Hsla muted() { return color(current().muted); }
Hsla warning() { return color(current().warning); }
Hsla selected() { return with_opacity(color(current().signal), 0.12f); }
Hsla text_selection() { return with_opacity(color(current().signal), 0.3f); }

}  // namespace velk::theme
