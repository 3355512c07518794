#pragma once

// The body of a message that is not Markdown: actions, notices, agent
// events with their tag, overlap warnings and membership lines; and the
// glyphs and words of activity kinds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "velk/chat/chat.hpp"
#include "velk/desktop/view/text_runs.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop::view {

// The glyph drawn before an activity of `kind` (a run: ▾ open, ▸ closed).
std::string_view activity_glyph(std::uint8_t kind, bool expanded = false);
// The word of an activity without a label of its own ("push", "landed").
std::string_view activity_word(std::uint8_t kind);

// At most 12 paths joined by two spaces, then "  +{}" with the rest;
// mono 0.6875 rem in muted, one line with an ellipsis.
theme::Element paths_line(std::span<const std::string> paths);

struct EventBody {
  // Kinds 0–2: body, italic for actions, muted for notices.
  struct Plain {
    InteractiveText text;
    bool operator==(const Plain&) const = default;
  };
  struct Agent {
    // The event's word in its colour; none for a post.
    std::optional<theme::Element> tag;
    // The agent's own name, mono muted, when it is not the nick.
    std::optional<theme::Element> second;
    theme::Element summary;
    std::optional<theme::Element> paths;
    bool operator==(const Agent&) const = default;
  };
  struct Overlap {
    theme::Element header;  // "Overlap: {}", warning 700
    theme::Element paths;
    bool operator==(const Overlap&) const = default;
  };
  struct Membership {
    theme::Element line;  // muted 0.75 rem
    bool operator==(const Membership&) const = default;
  };
  std::variant<Plain, Agent, Overlap, Membership> value;
  bool operator==(const EventBody&) const = default;
};

// `row` names the text element ("text:{row}").
EventBody event_body(std::size_t row, const chat::ChatMessage& message);

}  // namespace velk::desktop::view
