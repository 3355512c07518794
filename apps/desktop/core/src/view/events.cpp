/*
 * Turns a chat message into the elements a view draws. event_body tests the message's kind and
 * returns plain text, an agent event, an overlap box or a one-line membership entry. Agent events
 * and overlaps both list their files through paths_line, which caps how many are shown. The
 * activity glyph and word lookups stand apart and read one constant table by number.
 */
#include "velk/desktop/view/events.hpp"

#include <fmt/format.h>

#include <array>

#include "velk/chat/line_text.hpp"
#include "velk/theme/colors.hpp"

#include "boxes.hpp"

namespace velk::desktop::view {

namespace {

constexpr std::size_t SHOWN_PATHS = 12;

struct KindText {
  std::string_view word;
  std::string_view glyph;
};
// A kind is its position in this table: 0 is push, 12 is post. Reordering or inserting rows
// changes what existing numbers show, and activity_glyph singles out row 10 by number.
constexpr std::array<KindText, 13> KINDS = {{
    {"push", "↑"},
    {"commit", "●"},
    {"working", "…"},
    {"intent", "✎"},
    {"taking", "✎"},
    {"landed", "✓"},
    {"failed", "✗"},
    {"conflict", "⚠"},
    {"joined", "→"},
    {"left", "←"},
    {"updates", "▸"},
    {"overlap", "!"},
    {"post", "◆"},
}};

using detail::text_box;

// The tag's colour by the event word; none for a post.
std::optional<theme::Hsla> tag_color(std::uint8_t word) {
  const theme::Palette& p = theme::current();
  switch (word) {
    case 0:
    case 6:
      return theme::color(p.channel);
    case 1:
      return theme::muted();
    case 2:
    case 3:
    case 5:
      return theme::color(p.signal);
    case 7:
      return theme::color(p.text);
    default:
      return std::nullopt;
  }
}

EventBody agent_body(const chat::ChatMessage& message, const proto::Message& agent) {
  const chat::EventSummary summary = chat::event_summary(agent.event);
  EventBody::Agent out;
  if (std::optional<theme::Hsla> color = tag_color(summary.word)) {
    theme::Element tag = text_box(std::string(summary.word_text()));
    tag.padding_rem = {.top = 0, .right = 0.3125f, .bottom = 0, .left = 0.3125f};
    tag.border_px = 1;
    tag.border_color = *color;
    tag.text_color = *color;
    tag.text_size_rem = 0.625f;
    out.tag = std::move(tag);
  }
  // An empty session, or one spelt exactly like the sender, would add nothing, so the second label
  // is left out.
  if (!agent.session.empty() && agent.session != message.sender) {
    theme::Element second = text_box(agent.session);
    second.text_size_rem = 0.6875f;
    second.text_color = theme::muted();
    out.second = std::move(second);
  }
  out.summary = text_box(summary.text);
  if (summary.word == 1) out.summary.text_color = theme::muted();
  if (!summary.paths.empty()) out.paths = paths_line(summary.paths);
  return {std::move(out)};
}

}  // namespace

// Only kind 10 depends on `expanded`. A number past the table, such as 13, gives an empty glyph
// instead of an out-of-range read.
std::string_view activity_glyph(std::uint8_t kind, bool expanded) {
  if (kind == 10) return expanded ? "▾" : "▸";
  return kind < KINDS.size() ? KINDS[kind].glyph : std::string_view{};
}

std::string_view activity_word(std::uint8_t kind) {
  return kind < KINDS.size() ? KINDS[kind].word : std::string_view{};
}

theme::Element paths_line(std::span<const std::string> paths) {
  // Taking the smaller count keeps first() within the span. Of 15 paths, 12 are joined by two
  // spaces and "+3" follows; with exactly 12 nothing is appended.
  const std::size_t shown = std::min(paths.size(), SHOWN_PATHS);
  std::string text = fmt::format("{}", fmt::join(paths.first(shown), "  "));
  if (paths.size() > shown) text += fmt::format("  +{}", paths.size() - shown);
  theme::Element e = text_box(std::move(text));
  e.text_size_rem = 0.6875f;
  e.text_color = theme::muted();
  return e;
}

EventBody event_body(std::size_t row, const chat::ChatMessage& message) {
  const std::string id = fmt::format("text:{}", row);
  const chat::MessageKind::Variant& kind = message.kind.value;
  if (const auto* t = std::get_if<chat::MessageKind::Text>(&kind)) {
    return {EventBody::Plain{plain_text(id, t->text, theme::body())}};
  }
  if (const auto* a = std::get_if<chat::MessageKind::Action>(&kind)) {
    return {EventBody::Plain{plain_text(id, a->text, theme::body(), true)}};
  }
  if (const auto* n = std::get_if<chat::MessageKind::Notice>(&kind)) {
    return {EventBody::Plain{plain_text(id, n->text, theme::muted())}};
  }
  // A null pointer here passes the message on to the overlap test.
  if (const proto::Message* agent = message.kind.agent()) return agent_body(message, *agent);
  if (const auto* o = std::get_if<chat::MessageKind::Overlap>(&kind)) {
    theme::Element header = text_box(fmt::format("Overlap: {}", chat::changing_line(o->nicks)));
    header.text_color = theme::warning();
    header.font_weight = 700;
    theme::Element box_paths = paths_line(*o->paths);
    return {EventBody::Overlap{std::move(header), std::move(box_paths)}};
  }
  // A kind that matched no test above lands here, so a newly added one shows as this small muted
  // line until it gets its own branch.
  theme::Element line = text_box(chat::line_text(message));
  line.text_color = theme::muted();
  line.text_size_rem = 0.75f;
  line.padding_rem = {.top = 0.125f, .right = 0, .bottom = 0.125f, .left = 0};
  return {EventBody::Membership{std::move(line)}};
}

}  // namespace velk::desktop::view
