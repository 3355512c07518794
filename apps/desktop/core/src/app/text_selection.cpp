// The timeline text selection: the press and drag over a row's text, and
// keeping the selection only while its rows still show what was selected.

#include <functional>

#include "velk/desktop/app/app_view.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {
namespace {

// Empty when current points past the list. Lower case keeps a selection alive when only the ASCII
// case of the name changes.
std::string open_conversation(const chat::Chat& chat) {
  if (chat.current >= chat.conversations.size()) return {};
  return proto::unicode::ascii_lower(chat.conversations[chat.current].name);
}

// Lets follow_selection notice changed text without keeping a copy of it.
std::size_t covered_hash(const Selection& s, const chat::Chat& chat, const std::vector<TimelineRow>& rows) {
  return std::hash<std::string>{}(selected_text(s, chat, rows));
}

}  // namespace

TextPoint AppView::text_position(std::size_t row, LayoutPoint at, const RowLayout* layout) const {
  return desktop::text_position(row, at, layout, row_text(chat, rows(), row));
}

// Starts an empty selection, with anchor and head at the same point.
bool AppView::press_text(std::size_t row, LayoutPoint at, const RowLayout* layout) {
  message_menu.reset();
  const TextPoint point = text_position(row, at, layout);
  const std::optional<RowMark> mark = row_mark(chat, rows(), row);
  selection = Selection{point, point, open_conversation(chat), mark, mark, 0};
  // Filled in afterwards, as the hash is computed from the selection itself.
  selection->covered = covered_hash(*selection, chat, rows());
  selecting = true;
  redraw();
  return true;
}

// Only the head moves; the anchor and its mark stay where the press was.
void AppView::move_text(std::size_t row, LayoutPoint at, const RowLayout* layout, bool left_held) {
  if (!selecting || !selection || !left_held) return;
  selection->head = text_position(row, at, layout);
  selection->head_mark = row_mark(chat, rows(), row);
  selection->covered = covered_hash(*selection, chat, rows());
  redraw();
}

// Drops the selection once its rows may no longer show what was selected; otherwise leaves it
// untouched.
void AppView::follow_selection(const TimelineRefresh& refresh) {
  if (!selection) return;
  const Selection& s = *selection;
  bool keep = !refresh.conversation_changed && s.conversation == open_conversation(chat);
  bool remeasured = false;
  for (const ListUpdate& update : refresh.updates) {
    if (std::holds_alternative<ListUpdate::Reset>(update.value)) keep = false;
    // A splice at or above the last selected row can shift or replace selected rows. With rows 3
    // to 5 selected, one at 5 ends the selection and one at 6 does not.
    if (const auto* splice = std::get_if<ListUpdate::Splice>(&update.value); splice && splice->at <= s.last_row())
      keep = false;
    if (const auto* r = std::get_if<ListUpdate::Remeasure>(&update.value);
        r && r->row >= s.first_row() && r->row <= s.last_row())
      remeasured = true;
  }
  keep = keep && row_mark(chat, rows(), s.anchor.row) == s.anchor_mark &&
         row_mark(chat, rows(), s.head.row) == s.head_mark;
  // A remeasured row may have new text under the same mark, so the hash decides. It is computed
  // only when the cheaper checks have passed.
  if (keep && remeasured) keep = covered_hash(s, chat, rows()) == s.covered;
  if (!keep) selection.reset();
}

}  // namespace velk::desktop
