/*
 * Works out which text of the open conversation a selection covers. selected_text walks the rows
 * between the selection's two ends, gets each row's string from row_text and the byte range
 * selected in it from columns_in_row, and joins the pieces with newlines. Rows without text, or
 * with nothing selected in them, add nothing.
 */
#include "velk/desktop/timeline/selection.hpp"

#include <algorithm>

namespace velk::desktop {
namespace {

std::optional<std::string_view> message_text(const chat::ChatMessage& m) {
  if (const std::string* text = m.kind.text()) return *text;
  if (const proto::Message* agent = m.kind.agent()) {
    if (const auto* text = agent->event.get<proto::Event::Text>()) return text->body;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> Selection::columns_in_row(std::size_t row, std::size_t len) const {
  // The head may lie before the anchor, so the two ends are put in order before any row is
  // compared with them.
  const auto [start, end] = std::minmax(anchor, head);
  if (start.row == end.row && (row != start.row || start.offset == end.offset)) return std::nullopt;
  if (row < start.row || row > end.row) return std::nullopt;
  // The first row runs from its offset to its end, the last from 0 to its offset, and rows between
  // are whole. From row 2 offset 5 to row 4 offset 3, a 9-byte row 2 gives 5 to 9 and row 4 gives
  // 0 to 3. Offsets are clamped to len, so a row 2 of 4 bytes gives 4 to 4, which counts as
  // nothing.
  const std::size_t from = row != start.row ? 0 : std::min(start.offset, len);
  const std::size_t to = row != end.row ? len : std::min(end.offset, len);
  if (from >= to) return std::nullopt;
  return std::pair{from, to};
}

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
    if (!c->body) return message(c->message);
    // A row with its own body is selectable only when that body has one plain string, since
    // offsets need a single text to count in.
    if (c->message >= open.messages.size() || !c->body->plain) return std::nullopt;
    return *c->body->plain;
  }
  if (const auto* a = r.get<TimelineRow::Action>()) return message(a->message);
  if (const auto* p = r.get<TimelineRow::Post>()) return p->text;
  return std::nullopt;
}

std::string selected_text(const Selection& selection, const chat::Chat& chat, const std::vector<TimelineRow>& rows) {
  const std::size_t first = std::min(selection.anchor.row, selection.head.row);
  const std::size_t last = std::max(selection.anchor.row, selection.head.row);
  std::string out;
  bool any = false;
  for (std::size_t row = first; row <= last && row < rows.size(); ++row) {
    const std::optional<std::string_view> text = row_text(chat, rows, row);
    if (!text) continue;
    const auto columns = selection.columns_in_row(row, text->size());
    if (!columns) continue;
    if (any) out += '\n';
    out += text->substr(columns->first, columns->second - columns->first);
    any = true;
  }
  return out;
}

}  // namespace velk::desktop
