#pragma once

// Styled text as runs over its bytes: the font, colour and decoration of
// each stretch, with the ranges a press opens and the ranges that show a
// tooltip. Every message text of the timeline is drawn from these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/chat/code/highlight.hpp"
#include "velk/chat/rich/rich_text.hpp"
#include "velk/theme/colors.hpp"

namespace velk::desktop::view {

inline constexpr std::string_view MONO_FAMILY = "JetBrains Mono";
inline constexpr std::string_view UI_FAMILY = ".SystemUIFont";

struct TextRun {
  std::size_t length = 0;  // bytes
  std::string_view family = UI_FAMILY;
  std::uint16_t weight = 400;
  bool italic = false;
  theme::Hsla color;
  std::optional<theme::Hsla> background;
  // 1 px in the text's colour.
  bool underline = false;
  bool strikethrough = false;
  bool operator==(const TextRun&) const = default;
};

// [from, to) in bytes.
using ByteRange = std::pair<std::size_t, std::size_t>;

// The runs of the spans' joined text, split at span starts and at the
// highlighted range, whose bytes take the selection background.
std::vector<TextRun> text_font(std::span<const chat::RichSpan> spans, std::optional<ByteRange> highlight = {});

// One mono run per code run, coloured by its style.
std::vector<TextRun> code_runs(const chat::CodeLine& line);

struct TextTarget {
  ByteRange range;
  std::string target;
  bool operator==(const TextTarget&) const = default;
};

struct InteractiveText {
  std::string id;
  std::string text;
  std::vector<TextRun> runs;
  // Links: what a press and release inside one of them opens.
  std::vector<TextTarget> links;
  // Links and handles: their target as a tooltip.
  std::vector<TextTarget> tooltips;
  bool operator==(const InteractiveText&) const = default;
};

// The text of `spans` with their runs, links and tooltips.
InteractiveText styled_runs(std::string id, std::string text, std::span<const chat::RichSpan> spans);

// Text without spans: one run in the given colour.
InteractiveText plain_text(std::string id, std::string text, theme::Hsla color, bool italic = false);

// The address a press at `press` and a release at `release` open: only when
// both fall inside the same link.
const std::string* clicked_link(const InteractiveText& text, std::size_t press, std::size_t release);
// The tooltip over the byte at `at`.
const std::string* tooltip_at(const InteractiveText& text, std::size_t at);

}  // namespace velk::desktop::view
