/*
 * Checks the dark and light palettes against a table of colours, and that both are built once and
 * then shared. Position is the contract: row i of TABLE must match TOKEN_NAMES[i] and index i of
 * both palettes. Access by index, name and field must reach the same object. Counting builds needs
 * a fresh process, since other tests here call palette() too.
 */
#include <gtest/gtest.h>

#include "fresh_process.hpp"
#include "velk/theme/palette.hpp"
#include "test_hooks.hpp"

using namespace velk::theme;

namespace {

struct Row {
  std::string_view name;
  Rgb dark;
  Rgb light;
};

// Each cast keeps the low eight bits, so 0x2F3743 gives 47, then 0x2F37 cut to 55, then 67.
constexpr Rgb hex(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// The design's colour table, in token order.
constexpr Row TABLE[] = {
    {"ground", hex(0x0E1116), hex(0xF6F7F9)},          {"panel", hex(0x141922), hex(0xFFFFFF)},
    {"text", hex(0xE6EAF0), hex(0x12161C)},            {"body", hex(0xC2C9D3), hex(0x2F3743)},
    {"muted", hex(0x8C96A5), hex(0x5B6573)},           {"rule", hex(0x273041), hex(0xD5DAE1)},
    {"rule-strong", hex(0x36415A), hex(0xBCC4CE)},     {"signal", hex(0x7AA7FF), hex(0x1F5BC7)},
    {"on-signal", hex(0x0E1116), hex(0xFFFFFF)},       {"channel", hex(0x9CC0FF), hex(0x1F5BC7)},
    {"ok", hex(0x5FD08A), hex(0x128246)},              {"warning", hex(0xF2B84B), hex(0x8A5300)},
    {"error", hex(0xFF8A7A), hex(0xB3261E)},           {"code-ground", hex(0x1A2030), hex(0xEEF1F5)},
    {"mention-ground", hex(0x2A2414), hex(0xFFF4DD)},  {"pill-ground", hex(0x1C2A45), hex(0xE3ECFB)},
    {"syntax-keyword", hex(0xC9A2F2), hex(0x7A3EB1)},  {"syntax-string", hex(0x9AD8A2), hex(0x1F6E3A)},
    {"syntax-comment", hex(0x8C96A5), hex(0x5B6573)},  {"syntax-number", hex(0xF2B07A), hex(0x9A4A00)},
    {"syntax-type", hex(0x7FD1C8), hex(0x0E6464)},     {"syntax-function", hex(0x8AB4FF), hex(0x1F5BC7)},
    {"syntax-added", hex(0x5FD08A), hex(0x0F7340)},    {"syntax-removed", hex(0xFF8A7A), hex(0xB3261E)},
};
// The test loop indexes TABLE up to TOKEN_COUNT, so a token added without a row stops the build
// instead of causing a read past the end.
static_assert(std::size(TABLE) == TOKEN_COUNT);
static_assert(sizeof(Mode) == 1);

}  // namespace

TEST(Palette, AllColoursOfBothModes) {
  const Palette& dark = palette(false);
  const Palette& light = palette(true);
  EXPECT_EQ(dark.mode, Mode::Dark);
  EXPECT_EQ(light.mode, Mode::Light);
  for (std::size_t i = 0; i < TOKEN_COUNT; ++i) {
    const Row& row = TABLE[i];
    EXPECT_EQ(TOKEN_NAMES[i], row.name);
    EXPECT_EQ(dark[i], row.dark) << row.name;
    EXPECT_EQ(light[i], row.light) << row.name;
    // Comparing addresses shows that find points into the palette itself, not at a copy.
    EXPECT_EQ(dark.find(row.name), &dark[i]) << row.name;
    EXPECT_EQ(light.find(row.name), &light[i]) << row.name;
  }
  // Plain decimals check the colours without going through hex().
  EXPECT_EQ(dark.ground, (Rgb{14, 17, 22}));
  EXPECT_EQ(light.ground, (Rgb{246, 247, 249}));
  EXPECT_EQ(&dark.rule_strong, dark.find("rule-strong"));
  EXPECT_EQ(&light.syntax_removed, &light[TOKEN_COUNT - 1]);
  // Names are spelled with a hyphen, so the field's underscore form isn't found; a miss gives
  // nullptr.
  EXPECT_EQ(dark.find("rule_strong"), nullptr);
  EXPECT_EQ(dark.find(""), nullptr);
}

TEST(Palette, SameAddressForTheSameFlag) {
  EXPECT_EQ(&palette(false), &palette(false));
  EXPECT_EQ(&palette(true), &palette(true));
  EXPECT_NE(&palette(false), &palette(true));
}

TEST(PaletteDeathTest, EitherFlagBuildsBothOnce) {
  // Each starting flag needs its own process, as the first call settles the build. Either way one
  // build and one document read serve both modes, and tokens() adds no further read.
  for (bool first : {false, true}) {
    EXPECT_IN_FRESH_PROCESS({
      CHECK_FRESH(test_hooks::palette_builds() == 0 && test_hooks::document_reads() == 0);
      CHECK_FRESH(palette(first).mode == (first ? Mode::Light : Mode::Dark));
      CHECK_FRESH(test_hooks::palette_builds() == 1 && test_hooks::document_reads() == 1);
      CHECK_FRESH(palette(!first).mode == (first ? Mode::Dark : Mode::Light));
      CHECK_FRESH(&tokens() != nullptr);
      CHECK_FRESH(test_hooks::palette_builds() == 1 && test_hooks::document_reads() == 1);
    });
  }
}
