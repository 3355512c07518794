/*
 * Checks how theme colours are converted from RGB to HSLA, faded by opacity and chosen by
 * appearance. The conversion is first held against known values; later tests then use color() to
 * work out what the named colours should be. Those named colours follow the global DARK flag, so
 * tests that read or change it use a fixture. Note that palette() takes true for light, the
 * opposite sense of DARK.
 */
#include <gtest/gtest.h>

#include "velk/theme/colors.hpp"
#include "velk/theme/palette.hpp"

using namespace velk::theme;

namespace {

// Leaves the appearance flag as the process started.
class AppearanceFlag : public ::testing::Test {
 protected:
  // DARK is shared by the whole process, so a test that left it false would change what later
  // tests see.
  void TearDown() override { DARK = true; }
};

void expect_hsla(Hsla got, Hsla want, float tolerance, const char* what) {
  EXPECT_NEAR(got.h, want.h, tolerance) << what;
  EXPECT_NEAR(got.s, want.s, tolerance) << what;
  EXPECT_NEAR(got.l, want.l, tolerance) << what;
  EXPECT_EQ(got.a, want.a) << what;
}

}  // namespace

TEST(Color, RgbToHsla) {
  struct Case {
    const char* name;
    Rgb rgb;
    Hsla want;
    float tolerance;
  };
  // A tolerance of 0 demands an exact match; thirds and sixths allow for float rounding. For the
  // dark signal 122, 167, 255, lightness is (255 + 122) / 2 / 255 = 0.7392 and hue is (4 + (122 -
  // 167) / 133) / 6 = 0.6103.
  const Case cases[] = {
      {"black", {0, 0, 0}, {0, 0, 0, 1}, 0},
      {"white", {255, 255, 255}, {0, 0, 1, 1}, 0},
      {"red", {255, 0, 0}, {0, 1, 0.5f, 1}, 0},
      {"green", {0, 255, 0}, {1.0f / 3, 1, 0.5f, 1}, 1e-7f},
      {"blue", {0, 0, 255}, {2.0f / 3, 1, 0.5f, 1}, 1e-7f},
      {"magenta", {255, 0, 255}, {5.0f / 6, 1, 0.5f, 1}, 1e-7f},
      {"yellow, red and green tied", {255, 255, 0}, {1.0f / 6, 1, 0.5f, 1}, 1e-7f},
      {"dark signal", {0x7A, 0xA7, 0xFF}, {0.6103f, 1, 0.7392f, 1}, 5e-5f},
      {"light signal", {0x1F, 0x5B, 0xC7}, {0.6071f, 0.7304f, 0.4510f, 1}, 5e-5f},
  };
  for (const Case& c : cases) expect_hsla(color(c.rgb), c.want, c.tolerance, c.name);
}

// Every component stays in [0, 1], which is what the toolkit accepts.
TEST(Color, PaletteColoursStayInRange) {
  for (bool light : {false, true}) {
    const Palette& p = palette(light);
    for (std::size_t i = 0; i < TOKEN_COUNT; ++i) {
      const Hsla c = color(p[i]);
      for (float v : {c.h, c.s, c.l}) {
        EXPECT_GE(v, 0.0f) << "light " << light << " token " << TOKEN_NAMES[i];
        EXPECT_LE(v, 1.0f) << "light " << light << " token " << TOKEN_NAMES[i];
      }
    }
  }
}

TEST(Color, OpacityIsClamped) {
  Hsla c{0.5f, 0.5f, 0.5f, 1};
  EXPECT_EQ(with_opacity(c, 0.12f), (Hsla{0.5f, 0.5f, 0.5f, 0.12f}));
  // Opacity out of range is pulled to the nearer end, not refused.
  EXPECT_EQ(with_opacity(c, 2).a, 1);
  EXPECT_EQ(with_opacity(c, -1).a, 0);
}

TEST_F(AppearanceFlag, DarkUntilTold) {
  EXPECT_TRUE(DARK);
  EXPECT_EQ(&current(), &palette(false));
  EXPECT_EQ(body(), color(palette(false).body));
  EXPECT_EQ(muted(), color(palette(false).muted));
  EXPECT_EQ(warning(), color(palette(false).warning));
}

TEST_F(AppearanceFlag, SelectionColoursInBothModes) {
  for (bool dark : {true, false}) {
    DARK = dark;
    Hsla signal = color(palette(!dark).signal);
    EXPECT_EQ(selected(), (Hsla{signal.h, signal.s, signal.l, 0.12f})) << dark;
    EXPECT_EQ(text_selection(), (Hsla{signal.h, signal.s, signal.l, 0.3f})) << dark;
  }
}

TEST_F(AppearanceFlag, ObserverSwitchesAndRedrawsOnce) {
  int redraws = 0;
  EXPECT_EQ(body(), color(palette(false).body));
  // The callback runs before observe_appearance returns, so the count can be checked at once.
  observe_appearance(Appearance::Light, [&] { ++redraws; });
  EXPECT_FALSE(DARK);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(body(), color(Rgb{0x2F, 0x37, 0x43}));
  EXPECT_EQ(warning(), color(palette(true).warning));
  observe_appearance(Appearance::Dark, [&] { ++redraws; });
  EXPECT_TRUE(DARK);
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(body(), color(Rgb{0xC2, 0xC9, 0xD3}));
}
