#pragma once

// The text model behind every text field: the text, the selection with its
// active end, the range an input method is composing, the sent history and
// the line mode. Offsets are UTF-8 byte offsets unless named UTF-16; every
// offset from outside is clamped to the text and floored to a character
// boundary before use.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::desktop {

// A byte range (or a UTF-16 range where named so), start ≤ end once in the
// editor; a reversed range handed in is swapped.
struct TextRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const TextRange&) const = default;
};

class Editor {
 public:
  // The default editor is single-line: line breaks become spaces.
  Editor() = default;
  // A multi-line editor (the message composer's).
  static Editor make();

  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] bool multiline() const { return multiline_; }
  [[nodiscard]] bool reversed() const { return reversed_; }
  // The active end of the selection.
  [[nodiscard]] std::size_t cursor() const { return reversed_ ? start_ : end_; }
  [[nodiscard]] TextRange selected_range() const { return {start_, end_}; }
  [[nodiscard]] bool has_selection() const { return start_ != end_; }
  [[nodiscard]] std::optional<TextRange> marked_range() const { return marked_; }
  [[nodiscard]] std::optional<std::size_t> history_cursor() const { return history_cursor_; }
  [[nodiscard]] const std::vector<std::string>& history() const { return history_; }

  // Replaces `range` (else the composition, else the selection) with `text`
  // normalised by the line mode; collapses after it and ends a composition.
  void replace(std::optional<TextRange> range, std::string_view text);
  // An input method's composition: `text` goes in unchanged and becomes the
  // marked range; `selected` is relative to it (else the cursor goes after).
  void replace_and_mark(std::optional<TextRange> range, std::string_view text,
                        std::optional<TextRange> selected = std::nullopt);
  // Clears the marked range; the text stays.
  void unmark() { marked_.reset(); }

  void move_to(std::size_t offset);
  // Moves the active end; the anchor stays where it was.
  void select_to(std::size_t offset);
  void select_all();
  void left();
  void right();
  void word_left();
  void word_right();
  bool backspace();
  bool delete_forward();
  void backspace_word();
  // Deletes from the start of the whole text to the cursor.
  void backspace_line();
  void new_line();
  // Logical lines (line feeds, not wrapping). False at either end.
  bool move_vertically(long lines);

  // The sent history. Browsing keeps the text that stood in the field and
  // stepping past the newest entry puts it back.
  void history_older();
  void history_newer();
  // Moves the text out; a non-blank text enters the history.
  std::string take();

  // One U+2022 per character when masked.
  [[nodiscard]] std::string display_text(bool masked) const;
  [[nodiscard]] std::size_t display_offset(std::size_t offset, bool masked) const;
  [[nodiscard]] std::size_t offset_for_display(std::size_t display, bool masked) const;

  [[nodiscard]] std::size_t offset_to_utf16(std::size_t offset) const;
  [[nodiscard]] TextRange range_to_utf16(TextRange range) const;
  [[nodiscard]] TextRange range_from_utf16(TextRange range) const;

  [[nodiscard]] std::size_t clamp(std::size_t offset) const;

 private:
  void collapse(std::size_t offset);
  void browse(std::size_t index);
  [[nodiscard]] TextRange chosen_range(std::optional<TextRange> range) const;

  std::optional<TextRange> marked_;
  std::optional<std::size_t> history_cursor_;
  std::string text_;
  std::vector<std::string> history_;
  // The field's text when browsing began.
  std::optional<std::string> draft_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool reversed_ = false;
  bool multiline_ = false;
};

// Selection 0 .. the text's length, not reversed.
inline void edit_select_all(Editor& editor) { editor.select_all(); }
inline std::size_t edit_offset_for_display(const Editor& editor, std::size_t display, bool masked) {
  return editor.offset_for_display(display, masked);
}

// 0, then one past each line feed.
std::vector<std::size_t> line_starts(std::string_view text);
// The offset just after the separator that precedes the word before
// `offset`; 0 at the start.
std::size_t prev_word_start(std::string_view text, std::size_t offset);
// The end of the next word after `offset`; the text's length at the end.
std::size_t next_word_end(std::string_view text, std::size_t offset);
// Extended grapheme cluster boundaries strictly after or before `offset`.
std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset);
std::size_t prev_grapheme_boundary(std::string_view text, std::size_t offset);
// `offset` clamped to the text and floored to a character boundary.
std::size_t clamp_floor(std::string_view text, std::size_t offset);
bool is_word_char(char32_t c);

}  // namespace velk::desktop
