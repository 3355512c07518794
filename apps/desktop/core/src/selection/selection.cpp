/*
 * Maps pointer positions to places in timeline text, and a selection back to the text it covers.
 * Offsets are UTF-8 byte offsets into the string row_text gives for a row, so hit testing,
 * highlighting and copying must all use that same string. text_position turns a point into a row
 * and offset, columns_in_row cuts the range between anchor and head down to one row, and
 * selected_text joins those slices. floor_to_boundary keeps cuts from falling inside a scalar.
 */
#include "velk/desktop/selection/selection.hpp"

#include <algorithm>

#include "velk/proto/unicode.hpp"

namespace velk::desktop {
namespace {

// Agent messages have text only for a Text event; any other kind yields nullopt and cannot be
// selected.
std::optional<std::string_view> message_text(const chat::ChatMessage& m) {
  if (const std::string* text = m.kind.text()) return *text;
  if (const proto::Message* agent = m.kind.agent()) {
    if (const auto* text = agent->event.get<proto::Event::Text>()) return text->body;
  }
  return std::nullopt;
}

}  // namespace

// minmax puts the two ends in order, so dragging backwards selects the same text. With ends {2,5}
// and {4,3} and rows 10 bytes long, row 2 gives 5..10, row 3 gives 0..10 and row 4 gives 0..3.
std::optional<std::pair<std::size_t, std::size_t>> Selection::columns_in_row(std::size_t row, std::size_t len) const {
  const auto [start, end] = std::minmax(anchor, head);
  if (start.row == end.row && (row != start.row || start.offset == end.offset)) return std::nullopt;
  if (row < start.row || row > end.row) return std::nullopt;
  const std::size_t from = row != start.row ? 0 : std::min(start.offset, len);
  const std::size_t to = row != end.row ? len : std::min(end.offset, len);
  if (from >= to) return std::nullopt;
  return std::pair{from, to};
}

std::optional<std::pair<std::size_t, std::size_t>> Selection::columns_in_row(std::size_t row,
                                                                            std::string_view text) const {
  auto columns = columns_in_row(row, text.size());
  if (!columns) return std::nullopt;
  columns->first = floor_to_boundary(text, columns->first);
  columns->second = floor_to_boundary(text, columns->second);
  // Flooring can empty the range: 0..1 inside a two-byte letter becomes 0..0.
  if (columns->first >= columns->second) return std::nullopt;
  return columns;
}

// The view borrows its text instead of copying it, so it must not be kept once `chat` or `rows`
// change.
std::optional<std::string_view> row_text(const chat::Chat& chat, const std::vector<TimelineRow>& rows,
                                         std::size_t row) {
  if (chat.current >= chat.conversations.size() || row >= rows.size()) return std::nullopt;
  const chat::Conversation& open = chat.conversations[chat.current];
  if (open.kind == chat::ConversationKind::Server) return std::nullopt;
  const auto message = [&](std::size_t i) -> std::optional<std::string_view> {
    if (i >= open.messages.size()) return std::nullopt;
    return message_text(open.messages[i]);
  };
  const TimelineRow& r = rows[row];
  if (const auto* c = r.get<TimelineRow::Chat>()) {
    // A chat row without a body stands for the whole message; one with a body offers only that
    // body's plain text, if it has one.
    if (!c->body) return message(c->message);
    if (c->message >= open.messages.size() || !c->body->plain) return std::nullopt;
    return *c->body->plain;
  }
  if (const auto* a = r.get<TimelineRow::Action>()) return message(a->message);
  if (const auto* p = r.get<TimelineRow::Post>()) return p->text;
  return std::nullopt;
}

// Rows without text, or with nothing selected, are skipped entirely, so they leave no blank line
// in the result. The loop also stops at rows.size() when the selection reaches past the last row.
std::string selected_text(const Selection& selection, const chat::Chat& chat, const std::vector<TimelineRow>& rows) {
  const std::size_t first = selection.first_row();
  const std::size_t last = selection.last_row();
  std::string out;
  bool any = false;
  for (std::size_t row = first; row <= last && row < rows.size(); ++row) {
    const std::optional<std::string_view> text = row_text(chat, rows, row);
    if (!text) continue;
    std::string_view slice = *text;
    // Rows between the first and the last are covered whole.
    if (row == first || row == last) {
      const auto columns = selection.columns_in_row(row, *text);
      if (!columns) continue;
      slice = text->substr(columns->first, columns->second - columns->first);
    } else if (slice.empty()) {
      continue;
    }
    if (any) out += '\n';
    out += slice;
    any = true;
  }
  return out;
}

std::optional<RowMark> row_mark(const chat::Chat& chat, const std::vector<TimelineRow>& rows, std::size_t row) {
  if (chat.current >= chat.conversations.size() || row >= rows.size()) return std::nullopt;
  const chat::Conversation& open = chat.conversations[chat.current];
  const std::optional<std::size_t> message = rows[row].message();
  if (!message || *message >= open.messages.size()) return std::nullopt;
  return RowMark{open.messages[*message].msgid, *message};
}

// Bytes of the form 10xxxxxx continue a scalar, so the offset steps back over them. In "aé" (61 C3
// A9) offset 2 becomes 1, while offset 3, the end, stays.
std::size_t floor_to_boundary(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

// Picks the nearer edge of the character hit: with edges at x 10 and 18, a point at 15 goes after
// it, and one at 14 before it.
TextPoint text_position(std::size_t row, LayoutPoint point, const RowLayout* layout,
                        std::optional<std::string_view> text) {
  if (layout == nullptr) return {row, 0};
  const std::size_t i = layout->byte_at(point);
  if (!text) return {row, i};
  const std::size_t at = floor_to_boundary(*text, i);
  if (at != i || at == text->size()) return {row, at};
  std::size_t next = at;
  proto::unicode::next_scalar(*text, next);
  const std::optional<LayoutPoint> left = layout->point_of(at);
  const std::optional<LayoutPoint> right = layout->point_of(next);
  // If the text wraps between the two edges they lie on different lines, and their midpoint means
  // nothing.
  if (left && right && left->y == right->y && point.x > (left->x + right->x) / 2) return {row, next};
  return {row, at};
}

}  // namespace velk::desktop
