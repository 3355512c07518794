/*
 * Runs the emoji picker: the search text and the recent emoji give a list of header and cell rows,
 * and the section tabs are derived from those rows. set_rows rebuilds both together, so the tabs
 * match what is shown, then scrolls to the top and redraws. Enter, a click and a dismissal each
 * send an EmojiPickerResult, the last of them without an emoji.
 */
#include "velk/desktop/pickers/emoji_picker.hpp"

#include <algorithm>
#include <array>

namespace velk::desktop {

std::vector<chat::EmojiRow> search_emoji_short(std::string_view query, std::span<const std::string> recent) {
  return chat::search_emoji(query, recent, emoji_picker::MAX_VERSION, emoji_picker::COLUMNS);
}

std::string_view emoji_section_name(const chat::EmojiSection& section) {
  // Indexed by the section's id, so the order matters. Ids past the end are held to the last name:
  // 10 and 12 both give "Results".
  static constexpr std::array<std::string_view, 11> NAMES{
      "Smileys", "People",  "Nature", "Food",          "Travel", "Activities",
      "Objects", "Symbols", "Flags",  "Recently used", "Results"};
  return NAMES[std::min<std::size_t>(section.id(), NAMES.size() - 1)];
}

std::vector<EmojiTab> emoji_tabs(std::span<const chat::EmojiRow> rows) {
  std::vector<EmojiTab> tabs;
  // The section whose header was seen but which has no tab yet. Its first row with emoji makes the
  // tab and clears this, so later rows add none, and a section without emoji gets no tab.
  std::optional<chat::EmojiSection> open;
  for (const auto& row : rows) {
    if (const auto* header = std::get_if<chat::EmojiRow::Header>(&row.value)) {
      open = header->section;
    } else if (open) {
      const auto& cells = std::get<chat::EmojiRow::Cells>(row.value);
      if (cells.emoji.empty()) continue;
      bool recent = std::holds_alternative<chat::EmojiSection::RecentlyUsed>(open->value);
      tabs.push_back({*open, emoji_section_name(*open), recent ? "\U0001F558" : std::string(cells.emoji.front())});
      open.reset();
    }
  }
  return tabs;
}

std::string emoji_cell_name(std::string_view emoji) {
  if (auto name = chat::emoji_name(emoji)) return std::string(*name);
  // An emoji without a known name is named by itself, so the cell's name isn't lost.
  return std::string(emoji);
}

EmojiPicker::EmojiPicker(UiExecutor& executor, std::vector<std::string> recent)
    : input_(executor, "emoji-search", "Search emoji", "Search emoji"),
      results_(executor),
      recent_(std::move(recent)) {
  // Filled directly rather than by set_rows, as a new picker has nothing to scroll or redraw yet.
  rows_ = search_emoji_short("", recent_);
  tabs_ = emoji_tabs(rows_);
}

std::shared_ptr<EmojiPicker> EmojiPicker::make(UiExecutor& executor, std::vector<std::string> recent) {
  auto p = std::make_shared<EmojiPicker>(executor, std::move(recent));
  // Held weakly, so the input's subscription doesn't keep the picker that owns it alive.
  p->input_.subscribe(std::weak_ptr<EmojiPicker>(p), [](EmojiPicker& view, const InputEvent& e) {
    if (const auto* changed = std::get_if<InputChanged>(&e)) {
      on_emoji_search_changed(view, changed->text);
    } else if (std::holds_alternative<InputSubmitted>(e)) {
      view.on_submit();
    }
  });
  p->input_.focus();
  return p;
}

void on_emoji_search_changed(EmojiPicker& view, const std::string& text) { view.set_rows(text); }

void EmojiPicker::redraw() {
  if (redraw_) redraw_();
}

void EmojiPicker::scroll_to(std::size_t row) {
  scroll_row_ = row;
  // Goes up on every request, so scrolling to the same row twice can still be told apart from no
  // request at all.
  ++scroll_serial_;
}

void EmojiPicker::set_rows(std::string_view query) {
  rows_ = search_emoji_short(query, recent_);
  tabs_ = emoji_tabs(rows_);
  scroll_to(0);
  redraw();
}

void EmojiPicker::on_submit() {
  for (const auto& row : rows_) {
    // Enter takes the first emoji on show, passing over headers and empty rows; when nothing was
    // found it sends no result and the picker stays.
    if (const auto* cells = std::get_if<chat::EmojiRow::Cells>(&row.value); cells && !cells->emoji.empty()) {
      results_.send(EmojiPickerResult{std::string(cells->emoji.front())});
      return;
    }
  }
}

void EmojiPicker::dismiss() { results_.send(EmojiPickerResult{}); }

void EmojiPicker::click(std::string_view emoji) { results_.send(EmojiPickerResult{std::string(emoji)}); }

void EmojiPicker::click_tab(const chat::EmojiSection& section) {
  // The row is looked up in the current rows, since a search moves sections or leaves them out; a
  // section that isn't there is ignored.
  if (auto row = chat::emoji_section_row(rows_, section)) {
    scroll_to(*row);
    redraw();
  }
}

}  // namespace velk::desktop
