#pragma once

// The emoji picker's model: a search field, a tab per section shown, and
// the grid's rows (headers and runs of up to 9 emoji). It reports the picked
// emoji (or a dismissal) through EmojiPickerResult.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/rich/emoji.hpp"
#include "velk/desktop/input/emitter.hpp"
#include "velk/desktop/input/text_input.hpp"

namespace velk::desktop {

struct EmojiPickerResult {
  std::optional<std::string> emoji;
  bool operator==(const EmojiPickerResult&) const = default;
};

struct EmojiTab {
  chat::EmojiSection section;
  // "Recently used", "Smileys", ...: the tab's id and accessible name.
  std::string_view name;
  std::string glyph;
  bool operator==(const EmojiTab&) const = default;
};

namespace emoji_picker {
inline constexpr chat::EmojiVersion MAX_VERSION{15, 0};
inline constexpr unsigned COLUMNS = 9;
}  // namespace emoji_picker

std::vector<chat::EmojiRow> search_emoji_short(std::string_view query, std::span<const std::string> recent);
// The picker's name of a section.
std::string_view emoji_section_name(const chat::EmojiSection& section);
// One tab per section, at the first run of emoji after its header.
std::vector<EmojiTab> emoji_tabs(std::span<const chat::EmojiRow> rows);
// The emoji's name, else the emoji itself.
std::string emoji_cell_name(std::string_view emoji);

class EmojiPicker : public std::enable_shared_from_this<EmojiPicker> {
 public:
  static std::shared_ptr<EmojiPicker> make(UiExecutor& executor, std::vector<std::string> recent);
  EmojiPicker(UiExecutor& executor, std::vector<std::string> recent);

  [[nodiscard]] TextInput& input() { return input_; }
  [[nodiscard]] const std::vector<chat::EmojiRow>& rows() const { return rows_; }
  [[nodiscard]] const std::vector<EmojiTab>& tabs() const { return tabs_; }
  // The row the grid shows first, and a count that moves with each request
  // (so the same row asked twice scrolls twice).
  [[nodiscard]] std::size_t scroll_row() const { return scroll_row_; }
  [[nodiscard]] std::uint64_t scroll_serial() const { return scroll_serial_; }

  template <class S, class F>
  Subscription subscribe(std::weak_ptr<S> subscriber, F fn) {
    return results_.subscribe(std::move(subscriber), std::move(fn));
  }
  void set_redraw(std::function<void()> redraw) { redraw_ = std::move(redraw); }

  void set_rows(std::string_view query);
  void on_submit();
  void dismiss();
  void click(std::string_view emoji);
  void click_tab(const chat::EmojiSection& section);

 private:
  void redraw();
  void scroll_to(std::size_t row);

  TextInput input_;
  Emitter<EmojiPickerResult> results_;
  std::vector<std::string> recent_;
  std::vector<chat::EmojiRow> rows_;
  std::vector<EmojiTab> tabs_;
  std::size_t scroll_row_ = 0;
  std::uint64_t scroll_serial_ = 0;
  std::function<void()> redraw_;
};

// The search field's InputChanged handler.
void on_emoji_search_changed(EmojiPicker& view, const std::string& text);

}  // namespace velk::desktop
