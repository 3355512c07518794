/*
 * Holds editable UTF-8 text together with a selection, a marked range for input-method composition
 * and a history of taken texts. Typing and deleting go through replace or replace_and_mark, which
 * choose a range, splice in valid UTF-8 and place the caret again. Caret moves go through collapse
 * and select_to, which clamp offsets to the start of a character. Offsets are bytes inside the
 * editor; the display and UTF-16 functions convert them for callers that count differently.
 */
#include "velk/desktop/edit/editor.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "velk/proto/unicode.hpp"

namespace velk::desktop {
namespace {

namespace unicode = proto::unicode;

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits alone tell them from the
// first byte of a character.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The scalar starting at `pos` (U+FFFD for a broken sequence) and its end.
char32_t scalar_at(std::string_view text, std::size_t pos, std::size_t& next) {
  next = pos;
  auto c = unicode::next_scalar(text, next);
  return c.value_or(U'\uFFFD');
}

// Steps over continuation bytes to the character's first byte: from offset 2 in a text holding
// just a two-byte "é" it returns 0.
std::size_t prev_char(std::string_view text, std::size_t pos) {
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && is_continuation(text[pos])) --pos;
  return pos;
}

// One character iterator per thread, pointed at each text as it is asked.
class Graphemes {
 public:
  Graphemes() {
    UErrorCode status = U_ZERO_ERROR;
    iter_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // With no iterator, over returns nullptr and the grapheme functions step by single scalars
    // instead.
    if (U_FAILURE(status)) iter_.reset();
  }
  ~Graphemes() { utext_close(&text_); }

  // The iterator reads the caller's bytes in place and is shared within the thread, so use the
  // result before the text changes or over is called again.
  icu::BreakIterator* over(std::string_view text) {
    if (!iter_) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return nullptr;
    iter_->setText(&text_, status);
    return U_SUCCESS(status) ? iter_.get() : nullptr;
  }

 private:
  std::unique_ptr<icu::BreakIterator> iter_;
  UText text_ = UTEXT_INITIALIZER;
};

Graphemes& graphemes() {
  thread_local Graphemes g;
  return g;
}

// Multiline text turns "a\r\nb" into "a\nb". Single-line text replaces each break byte, so the
// same input becomes "a", two spaces and "b".
std::string normalise_breaks(std::string_view text, bool multiline) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!multiline) {
      out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    } else if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::size_t count_utf16(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = 0;
    char32_t c = scalar_at(text, pos, next);
    // A scalar above U+FFFF takes a surrogate pair in UTF-16.
    units += c > 0xFFFF ? 2 : 1;
    pos = next;
  }
  return units;
}

TextRange ordered(TextRange r) {
  if (r.start > r.end) std::swap(r.start, r.end);
  return r;
}

}  // namespace

// An offset past the end becomes the text's size, and one inside a character moves back to that
// character's first byte.
std::size_t clamp_floor(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && is_continuation(text[offset])) --offset;
  return offset;
}

// Punctuation and the underscore are not word characters, so word movement stops inside "don't"
// and "a_b".
bool is_word_char(char32_t c) {
  auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// There is at least one entry, even for empty text, and a trailing break opens an empty last line:
// "a\n" gives 0 and 2.
std::vector<std::size_t> line_starts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

// Skips what lies between words first, then the word itself: in "ab cd" followed by two spaces,
// offset 7 goes back to 5 and then to 3.
std::size_t prev_word_start(std::string_view text, std::size_t offset) {
  std::size_t pos = clamp_floor(text, offset);
  std::size_t next = 0;
  while (pos > 0) {
    std::size_t before = prev_char(text, pos);
    if (is_word_char(scalar_at(text, before, next))) break;
    pos = before;
  }
  while (pos > 0) {
    std::size_t before = prev_char(text, pos);
    if (!is_word_char(scalar_at(text, before, next))) break;
    pos = before;
  }
  return pos;
}

// The mirror of prev_word_start: in "ab cd", offset 2 passes the space and ends at 5.
std::size_t next_word_end(std::string_view text, std::size_t offset) {
  std::size_t pos = clamp_floor(text, offset);
  std::size_t next = 0;
  while (pos < text.size() && !is_word_char(scalar_at(text, pos, next))) pos = next;
  while (pos < text.size() && is_word_char(scalar_at(text, pos, next))) pos = next;
  return pos;
}

std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  auto* iter = graphemes().over(text);
  if (!iter) {
    std::size_t next = 0;
    scalar_at(text, clamp_floor(text, offset), next);
    return next;
  }
  // The boundary found is strictly after the offset, so an emoji with its modifiers is passed in
  // one step.
  int32_t b = iter->following(static_cast<int32_t>(offset));
  return b == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(b);
}

std::size_t prev_grapheme_boundary(std::string_view text, std::size_t offset) {
  if (offset == 0) return 0;
  offset = std::min(offset, text.size());
  auto* iter = graphemes().over(text);
  if (!iter) return prev_char(text, clamp_floor(text, offset));
  int32_t b = iter->preceding(static_cast<int32_t>(offset));
  return b == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(b);
}

Editor Editor::make() {
  Editor e;
  e.multiline_ = true;
  return e;
}

std::size_t Editor::clamp(std::size_t offset) const { return clamp_floor(text_, offset); }

// Puts both ends at one clamped offset. Callers that changed text_ must do so first, because the
// clamp reads the current text.
void Editor::collapse(std::size_t offset) {
  start_ = end_ = clamp(offset);
  reversed_ = false;
}

TextRange Editor::chosen_range(std::optional<TextRange> range) const {
  // An explicit range wins, then the marked text, then the selection. This is how new input-method
  // text replaces the composition before it.
  TextRange r = range ? ordered(*range) : marked_ ? *marked_ : selected_range();
  return {clamp(r.start), clamp(r.end)};
}

void Editor::replace(std::optional<TextRange> range, std::string_view text) {
  TextRange r = chosen_range(range);
  std::string inserted = normalise_breaks(unicode::to_valid_utf8(text), multiline_);
  text_.replace(r.start, r.end - r.start, inserted);
  // The caret goes after the cleaned text, whose length can differ from the argument's.
  collapse(r.start + inserted.size());
  marked_.reset();
}

// The selected range counts bytes from the start of the inserted text, not of the whole text:
// inserting "ab" at 3 with {1, 1} puts the caret at 4.
void Editor::replace_and_mark(std::optional<TextRange> range, std::string_view text,
                              std::optional<TextRange> selected) {
  TextRange r = chosen_range(range);
  std::string inserted = unicode::to_valid_utf8(text);
  std::size_t s = r.start;
  std::size_t len = inserted.size();
  text_.replace(r.start, r.end - r.start, inserted);
  if (len > 0) {
    marked_ = TextRange{s, s + len};
  } else {
    marked_.reset();
  }
  if (selected) {
    TextRange sel = ordered(*selected);
    start_ = clamp(s + std::min(sel.start, len));
    end_ = clamp(s + std::min(sel.end, len));
    reversed_ = false;
  } else {
    collapse(s + len);
  }
}

void Editor::move_to(std::size_t offset) { collapse(offset); }

// Moves the free end and leaves the anchor. With 2..5 selected forwards, select_to(1) first gives
// start 2 and end 1, then swaps them into 1..2 and flips reversed_, so the anchor stays at 2.
void Editor::select_to(std::size_t offset) {
  std::size_t p = clamp(offset);
  (reversed_ ? start_ : end_) = p;
  if (start_ > end_) {
    std::swap(start_, end_);
    reversed_ = !reversed_;
  }
}

void Editor::select_all() {
  start_ = 0;
  end_ = text_.size();
  reversed_ = false;
}

// With a selection, the caret goes to its left edge and no further.
void Editor::left() {
  if (has_selection()) {
    collapse(start_);
  } else {
    collapse(prev_grapheme_boundary(text_, cursor()));
  }
}

void Editor::right() {
  if (has_selection()) {
    collapse(end_);
  } else {
    collapse(next_grapheme_boundary(text_, cursor()));
  }
}

void Editor::word_left() { collapse(prev_word_start(text_, cursor())); }

void Editor::word_right() { collapse(next_word_end(text_, cursor())); }

bool Editor::backspace() {
  if (!has_selection()) {
    std::size_t q = prev_grapheme_boundary(text_, cursor());
    if (q == cursor()) return false;
    select_to(q);
  }
  // The range is passed explicitly because nullopt would choose the marked text ahead of the
  // selection.
  replace(selected_range(), "");
  return true;
}

bool Editor::delete_forward() {
  if (!has_selection()) {
    std::size_t q = next_grapheme_boundary(text_, cursor());
    if (q == cursor()) return false;
    select_to(q);
  }
  replace(selected_range(), "");
  return true;
}

void Editor::backspace_word() {
  if (!has_selection()) select_to(prev_word_start(text_, cursor()));
  replace(selected_range(), "");
}

void Editor::backspace_line() {
  if (!has_selection()) select_to(0);
  replace(selected_range(), "");
}

void Editor::new_line() {
  if (multiline_) replace(std::nullopt, "\n");
}

// Returns false without moving when the target line doesn't exist, which lets the caller turn to
// the history instead.
bool Editor::move_vertically(long lines) {
  auto starts = line_starts(text_);
  std::size_t cur = cursor();
  auto c = static_cast<long>(std::upper_bound(starts.begin(), starts.end(), cur) - starts.begin()) - 1;
  long t = c + lines;
  if (t < 0 || t >= static_cast<long>(starts.size())) return false;
  // The column counts scalars rather than bytes or pixels, and a shorter line stops at its end:
  // from offset 3 in "abcd\nx", one line down lands on 6.
  std::size_t column = unicode::count_scalars(std::string_view(text_).substr(starts[c], cur - starts[c]));
  auto ti = static_cast<std::size_t>(t);
  // The next line's start minus one leaves out the break itself.
  std::size_t line_end = ti + 1 < starts.size() ? starts[ti + 1] - 1 : text_.size();
  std::size_t pos = starts[ti];
  for (std::size_t n = 0; n < column && pos < line_end; ++n) {
    std::size_t next = 0;
    scalar_at(text_, pos, next);
    pos = std::min(next, line_end);
  }
  collapse(pos);
  return true;
}

void Editor::browse(std::size_t index) {
  history_cursor_ = index;
  text_ = history_[index];
  marked_.reset();
  collapse(text_.size());
}

void Editor::history_older() {
  if (!history_cursor_) {
    if (history_.empty()) return;
    // The unsent text is saved only on the first step into the history, so history_newer can bring
    // it back after the newest entry.
    draft_ = text_;
    browse(history_.size() - 1);
  } else {
    // At the oldest entry this loads the same entry again.
    browse(*history_cursor_ == 0 ? 0 : *history_cursor_ - 1);
  }
}

void Editor::history_newer() {
  if (!history_cursor_) return;
  if (*history_cursor_ + 1 < history_.size()) {
    browse(*history_cursor_ + 1);
    return;
  }
  history_cursor_.reset();
  text_ = draft_ ? std::move(*draft_) : std::string();
  draft_.reset();
  marked_.reset();
  collapse(text_.size());
}

std::string Editor::take() {
  std::string taken = std::move(text_);
  // A moved-from string has an unspecified value, so it is cleared before collapse reads it.
  text_.clear();
  // Blank text is still returned to the caller but isn't kept in the history.
  if (!unicode::trim(taken).empty()) history_.push_back(taken);
  history_cursor_.reset();
  draft_.reset();
  marked_.reset();
  collapse(0);
  return taken;
}

std::string Editor::display_text(bool masked) const {
  if (!masked) return text_;
  std::string out;
  std::size_t n = unicode::count_scalars(text_);
  // The bullet takes three bytes in UTF-8, and the two display conversions below depend on that
  // size.
  out.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) out += "\u2022";
  return out;
}

std::size_t Editor::display_offset(std::size_t offset, bool masked) const {
  std::size_t p = clamp(offset);
  if (!masked) return p;
  // Each scalar before the offset becomes one bullet: in "aé", byte offset 3 maps to 6.
  return unicode::count_scalars(std::string_view(text_).substr(0, p)) * 3;
}

std::size_t Editor::offset_for_display(std::size_t display, bool masked) const {
  if (!masked) return clamp(display);
  // An offset inside a bullet rounds down to that bullet's start, so 7 means two scalars.
  std::size_t want = display / 3;
  std::size_t pos = 0;
  for (std::size_t n = 0; n < want; ++n) {
    if (pos >= text_.size()) return text_.size();
    std::size_t next = 0;
    scalar_at(text_, pos, next);
    pos = next;
  }
  return pos;
}

std::size_t Editor::offset_to_utf16(std::size_t offset) const {
  return count_utf16(std::string_view(text_).substr(0, clamp(offset)));
}

TextRange Editor::range_to_utf16(TextRange range) const {
  range = ordered(range);
  return {offset_to_utf16(range.start), offset_to_utf16(range.end)};
}

TextRange Editor::range_from_utf16(TextRange range) const {
  range = ordered(range);
  auto to_bytes = [&](std::size_t units) {
    std::size_t pos = 0;
    std::size_t seen = 0;
    // A position in the middle of a surrogate pair lands after the whole character: unit 1 of a
    // four-byte emoji gives byte 4.
    while (pos < text_.size() && seen < units) {
      std::size_t next = 0;
      char32_t c = scalar_at(text_, pos, next);
      seen += c > 0xFFFF ? 2 : 1;
      pos = next;
    }
    return pos;
  };
  return {to_bytes(range.start), to_bytes(range.end)};
}

}  // namespace velk::desktop
