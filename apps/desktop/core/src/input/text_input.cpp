/*
 * Runs a text field on top of an Editor. Key actions, the mouse and the input method change the
 * editor, while submissions, changes and attachments leave through events_. Prepaint lays the text
 * out into a TextFrame, and paint hands its visible lines to a draw callback. Prepaint also stores
 * the laid text, line ranges, scroll, bounds and line height, which the point and range lookups
 * read, so their answers belong to the last layout. The ports arrive through attach, and code that
 * uses one checks that it is there.
 */
#include "velk/desktop/input/text_input.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "velk/core/logging.hpp"

namespace velk::desktop {
namespace {

constexpr std::size_t MAX_COUNTED_LINES = 65535;
constexpr float CARET_WIDTH = 2;
// A selected line break shows as this much past the line's end.
constexpr float SELECTED_BREAK = 4;

}  // namespace

TextInput::TextInput(UiExecutor& executor, std::string id, std::string label, std::string placeholder)
    : events_(executor), id_(std::move(id)), label_(std::move(label)), placeholder_(std::move(placeholder)) {}

// The editor is replaced by a new one, so call this before setting text or that text is lost.
TextInput& TextInput::chat() {
  chat_ = true;
  editor_ = Editor::make();
  return *this;
}

TextInput& TextInput::set_masked(bool masked) {
  masked_ = masked;
  return *this;
}

void TextInput::attach(TextInputPorts ports) {
  ports_ = std::move(ports);
  // A focus request made before the port existed is carried out here. The flag is cleared so that
  // a later attach doesn't take focus again.
  if (wants_focus_ && ports_.focus) {
    wants_focus_ = false;
    ports_.focus->focus();
  }
}

void TextInput::redraw() {
  if (ports_.redraw) ports_.redraw();
}

void TextInput::refresh_and_redraw() {
  if (ports_.refresh_input_method) ports_.refresh_input_method();
  redraw();
}

// Passing the whole selection as an explicit range keeps a composition in progress from being
// replaced in its place.
void TextInput::set_text(std::string_view text) {
  edit_select_all(editor_);
  editor_.replace(editor_.selected_range(), text);
  redraw();
}

void TextInput::set_placeholder(std::string text) {
  placeholder_ = std::move(text);
  redraw();
}

void TextInput::focus() {
  if (ports_.focus) {
    ports_.focus->focus();
  } else {
    wants_focus_ = true;
  }
}

float TextInput::layout_height() const {
  if (!ports_.metrics) return 0;
  float h = ports_.metrics->line_height();
  float v = ports_.metrics->viewport_height();
  const std::string& t = editor_.text();
  std::size_t lines = 1;
  for (char c : t) {
    if (c == '\n' && ++lines == MAX_COUNTED_LINES) break;
  }
  // The height follows the line count, from one line up to 40% of the viewport. With 20-high lines
  // in a 600-high viewport, five lines take 100 and thirty lines stop at 240.
  return std::min(static_cast<float>(lines) * h, std::max(h, 0.4f * v));
}

// The view points into laid_text_, so it is valid only until the next prepaint.
std::string_view TextInput::laid_line(std::size_t line) const {
  const LaidLine& l = lines_[line];
  return std::string_view(laid_text_).substr(l.start, l.end - l.start);
}

std::size_t TextInput::line_of(std::size_t display_offset) const {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), display_offset,
                             [](std::size_t d, const LaidLine& l) { return d < l.start; });
  return it == lines_.begin() ? 0 : static_cast<std::size_t>(it - lines_.begin()) - 1;
}

float TextInput::x_on_line(std::size_t line, std::size_t display_offset) const {
  if (!ports_.metrics || line >= lines_.size()) return 0;
  std::string_view text = laid_line(line);
  // The inner min keeps the unsigned subtraction from wrapping when the offset lies before the
  // line; the outer one stops at the line's end.
  std::size_t local = std::min(display_offset - std::min(display_offset, lines_[line].start), text.size());
  return ports_.metrics->x_for_offset(text, local);
}

TextFrame TextInput::prepaint(Rect b) {
  const bool empty = editor_.text().empty();
  // The placeholder is laid out as if it were the text, which is why the cursor's display offset
  // is forced to 0 below when the editor is empty.
  laid_text_ = empty ? placeholder_ : editor_.display_text(masked_);
  lines_.clear();
  for (std::size_t start : line_starts(laid_text_)) {
    // A line's end is known only once the next start is, and minus one leaves out the break. The
    // last line keeps the text's size.
    if (!lines_.empty()) lines_.back().end = start - 1;
    lines_.push_back({start, laid_text_.size()});
  }
  const float h = ports_.metrics ? ports_.metrics->line_height() : 0;
  const auto n = static_cast<float>(lines_.size());

  const std::size_t cursor = editor_.cursor();
  const std::size_t cursor_d = empty ? 0 : editor_.display_offset(cursor, masked_);
  const std::size_t cursor_line = line_of(cursor_d);
  if (last_cursor_ != cursor) {
    float top = static_cast<float>(cursor_line) * h;
    float bottom = top + h;
    if (top < scroll_) {
      scroll_ = top;
    } else if (bottom > scroll_ + b.height) {
      scroll_ = bottom - b.height;
    }
  }
  // When the text is shorter than the box the upper limit is negative, so the outer max must come
  // last to bring the scroll back to 0.
  scroll_ = std::max(0.0f, std::min(scroll_, n * h - b.height));
  last_cursor_ = cursor;

  TextFrame frame;
  frame.bounds = b;
  frame.text = laid_text_;
  frame.placeholder = empty;
  frame.focused = is_focused();
  auto line_y = [&](std::size_t i) { return b.y + static_cast<float>(i) * h - scroll_; };

  auto [sel_start, sel_end] = editor_.selected_range();
  if (sel_start == sel_end) {
    float x = empty ? 0 : x_on_line(cursor_line, cursor_d);
    frame.caret = Rect{b.x + x, empty ? b.y : line_y(cursor_line), CARET_WIDTH, h};
  } else {
    std::size_t ds = editor_.display_offset(sel_start, masked_);
    std::size_t de = editor_.display_offset(sel_end, masked_);
    std::size_t first = line_of(ds);
    std::size_t last = line_of(de);
    for (std::size_t i = first; i <= last; ++i) {
      float x0 = i == first ? x_on_line(i, ds) : 0;
      // Lines before the last one also show their selected break, which keeps a selected empty
      // line visible.
      float x1 = i == last ? x_on_line(i, de)
                           : (ports_.metrics ? ports_.metrics->width(laid_line(i)) : 0) + SELECTED_BREAK;
      frame.selection.push_back(Rect{b.x + x0, line_y(i), x1 - x0, h});
    }
  }

  std::optional<TextRange> marked;
  if (auto m = editor_.marked_range(); m && !empty) {
    marked = TextRange{editor_.display_offset(m->start, masked_), editor_.display_offset(m->end, masked_)};
  }
  if (h > 0 && !lines_.empty()) {
    auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(scroll_ / h)));
    for (std::size_t i = first; i < lines_.size(); ++i) {
      float y = line_y(i);
      if (y >= b.y + b.height) break;
      if (y + h <= b.y) continue;
      TextFrame::Line line{i, lines_[i].start, lines_[i].end, y, std::nullopt};
      if (marked && marked->start < line.end && marked->end > line.start) {
        std::size_t s = std::max(marked->start, line.start) - line.start;
        std::size_t e = std::min(marked->end, line.end) - line.start;
        if (e > s) line.underline = TextRange{s, e};
      }
      frame.lines.push_back(line);
    }
  }
  last_bounds_ = b;
  line_height_ = h;
  return frame;
}

void TextInput::paint(const TextFrame& frame, const std::function<proto::Status(const TextFrame::Line&)>& draw) {
  for (const auto& line : frame.lines) {
    // A line that fails to draw is logged, and the remaining lines are still drawn.
    if (auto drawn = draw(line); !drawn) {
      core::logger("velk_desktop::text_input")->warn("couldn't draw a text field: {}", drawn.error().display());
    }
  }
}

// Returns an offset into the displayed text, not the editor's. A point above the text takes the
// first row and one below it the last, so a drag outside the field still finds a place.
std::optional<std::size_t> TextInput::index_for_point(Point p) const {
  if (!last_bounds_ || lines_.empty() || !ports_.metrics) return std::nullopt;
  const Rect& b = *last_bounds_;
  std::size_t row = lines_.size() - 1;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (b.y - scroll_ + static_cast<float>(i + 1) * line_height_ > p.y) {
      row = i;
      break;
    }
  }
  std::string_view text = laid_line(row);
  std::size_t local = std::min(ports_.metrics->offset_for_x(text, p.x - b.x), text.size());
  return lines_[row].start + local;
}

void TextInput::on_mouse_down(Point p, bool shift) {
  focus();
  auto d = index_for_point(p);
  // For empty text the laid lines belong to the placeholder, so an offset found in them would mean
  // nothing to the editor.
  std::size_t offset = !editor_.text().empty() && d ? edit_offset_for_display(editor_, *d, masked_) : 0;
  edit([&](Editor& e) {
    if (shift) {
      e.select_to(offset);
    } else {
      e.move_to(offset);
    }
  });
}

bool TextInput::on_scroll_wheel(float delta) {
  float height = last_bounds_ ? last_bounds_->height : 0;
  // When the whole text fits, the wheel event is reported as unused.
  if (static_cast<float>(lines_.size()) * line_height_ <= height) return false;
  // This can overshoot either end; the next prepaint brings the scroll back into range.
  scroll_ -= delta;
  redraw();
  return true;
}

bool TextInput::backspace() {
  edit([](Editor& e) { e.backspace(); });
  return true;
}
bool TextInput::backspace_word() {
  edit([](Editor& e) { e.backspace_word(); });
  return true;
}
bool TextInput::backspace_line() {
  edit([](Editor& e) { e.backspace_line(); });
  return true;
}
bool TextInput::word_left() {
  edit([](Editor& e) { e.word_left(); });
  return true;
}
bool TextInput::word_right() {
  edit([](Editor& e) { e.word_right(); });
  return true;
}
bool TextInput::delete_forward() {
  edit([](Editor& e) { e.delete_forward(); });
  return true;
}
bool TextInput::left() {
  edit([](Editor& e) { e.left(); });
  return true;
}
bool TextInput::right() {
  edit([](Editor& e) { e.right(); });
  return true;
}
bool TextInput::select_left() {
  edit([](Editor& e) { e.select_to(prev_grapheme_boundary(e.text(), e.cursor())); });
  return true;
}
bool TextInput::select_right() {
  edit([](Editor& e) { e.select_to(next_grapheme_boundary(e.text(), e.cursor())); });
  return true;
}
bool TextInput::select_all() {
  edit([](Editor& e) { edit_select_all(e); });
  return true;
}
bool TextInput::home() {
  edit([](Editor& e) { e.move_to(0); });
  return true;
}
bool TextInput::end() {
  edit([](Editor& e) { e.move_to(e.text().size()); });
  return true;
}

bool TextInput::copy_selection() {
  // A masked field's text must never reach the clipboard.
  if (!editor_.has_selection() || masked_) return false;
  if (ports_.clipboard) {
    auto [start, end] = editor_.selected_range();
    ports_.clipboard->write_text(std::string_view(editor_.text()).substr(start, end - start));
  }
  return true;
}

bool TextInput::copy() { return copy_selection(); }

bool TextInput::cut() {
  // Returning before the edit leaves a masked field's text in place, since it couldn't be copied.
  if (masked_) return true;
  bool copied = copy_selection();
  edit([](Editor& e) { e.replace(e.selected_range(), ""); });
  return copied;
}

bool TextInput::paste() {
  if (!ports_.clipboard) return true;
  ClipboardContents contents = ports_.clipboard->read();
  if (contents.empty()) return true;
  // In a chat field attachments win over text that was copied along with them. If no link gives a
  // local path and there are no images, the text is pasted below.
  if (chat_) {
    InputAttachments attachments;
    for (const auto& uri : contents.uris) {
      if (auto path = local_path_from_uri(uri)) attachments.paths.push_back(std::move(*path));
    }
    for (auto& image : contents.images) {
      // The hash has to be taken before the bytes are moved out on the next line. Equal bytes get
      // equal ids.
      std::uint64_t id = fnv1a_64(image.bytes.data(), image.bytes.size());
      attachments.images.push_back({std::move(image.format), std::move(image.bytes), id});
    }
    if (!attachments.paths.empty() || !attachments.images.empty()) {
      events_.send(std::move(attachments));
      return true;
    }
  }
  if (contents.text && !contents.text->empty()) {
    // With no range given, the text replaces the composition if there is one, or else the
    // selection.
    edit([&](Editor& e) { e.replace(std::nullopt, *contents.text); });
  }
  return true;
}

bool TextInput::submit() {
  if (chat_) {
    std::string taken = editor_.take();
    // The field has just been emptied, so listeners hear of the change before the submission. If
    // it was already empty, nothing changed.
    if (!taken.empty()) events_.send(InputChanged{""});
    refresh_and_redraw();
    events_.send(InputSubmitted{std::move(taken)});
  } else {
    // A field that isn't a chat keeps its text after submitting.
    events_.send(InputSubmitted{editor_.text()});
  }
  return true;
}

bool TextInput::older() {
  if (chat_) {
    edit([](Editor& e) {
      // The arrow moves between lines first and reaches into the history only from the first line.
      if (!e.move_vertically(-1)) e.history_older();
    });
  }
  return true;
}

bool TextInput::newer() {
  if (chat_) {
    edit([](Editor& e) {
      // Only from the last line does this step towards newer history and finally the draft.
      if (!e.move_vertically(1)) e.history_newer();
    });
  }
  return true;
}

bool TextInput::new_line() {
  edit([](Editor& e) { e.new_line(); });
  return true;
}

bool TextInput::next() {
  if (ports_.focus) ports_.focus->next();
  return true;
}

bool TextInput::previous() {
  if (ports_.focus) ports_.focus->previous();
  return true;
}

TextInput::SelectedRange TextInput::selected_text_range() const {
  // The range is ordered, so the flag is what tells the caller which end moves.
  return {editor_.range_to_utf16(editor_.selected_range()), editor_.has_selection() && editor_.reversed()};
}

std::optional<TextRange> TextInput::marked_text_range() const {
  auto m = editor_.marked_range();
  if (!m) return std::nullopt;
  return editor_.range_to_utf16(*m);
}

std::string TextInput::text_for_range(TextRange range, TextRange* adjusted) const {
  TextRange bytes = editor_.range_from_utf16(range);
  // Tells the caller the range really used, since an end that splits a surrogate pair or passes
  // the text's end is moved. It is filled in for masked fields too.
  if (adjusted) *adjusted = editor_.range_to_utf16(bytes);
  // A password is never handed to the input method.
  if (masked_) return {};
  return editor_.text().substr(bytes.start, bytes.end - bytes.start);
}

void TextInput::replace_text_in_range(std::optional<TextRange> range, std::string_view text) {
  std::optional<TextRange> bytes;
  // Converted before the edit, because the positions count in the text as it stands now.
  if (range) bytes = editor_.range_from_utf16(*range);
  edit([&](Editor& e) { e.replace(bytes, text); });
}

void TextInput::replace_and_mark_text_in_range(std::optional<TextRange> range, std::string_view text,
                                               std::optional<TextRange> selected) {
  std::optional<TextRange> bytes;
  if (range) bytes = editor_.range_from_utf16(*range);
  std::optional<TextRange> inside;
  if (selected) {
    // The selection counts UTF-16 units within the new text alone, so a scratch editor holding
    // only that text converts it: for "é", {1, 1} becomes {2, 2} in bytes.
    Editor scratch;
    scratch.replace_and_mark(std::nullopt, text);
    inside = scratch.range_from_utf16(*selected);
  }
  edit([&](Editor& e) { e.replace_and_mark(bytes, text, inside); });
}

void TextInput::unmark_text() {
  edit([](Editor& e) { e.unmark(); });
}

void TextInput::insert_clipboard_item(const ClipboardContents& item) {
  if (item.text) replace_text_in_range(std::nullopt, *item.text);
}

std::optional<Rect> TextInput::bounds_for_range(TextRange range, Rect element) const {
  if (lines_.empty()) return std::nullopt;
  TextRange bytes = editor_.range_from_utf16(range);
  std::size_t ds = editor_.display_offset(bytes.start, masked_);
  std::size_t de = editor_.display_offset(bytes.end, masked_);
  std::size_t line = line_of(ds);
  float x0 = x_on_line(line, ds);
  float x1 = x_on_line(line_of(de), de);
  // The max keeps the width from going negative when the range ends on a later line, further left
  // than it began.
  return Rect{element.x + x0, element.y + static_cast<float>(line) * line_height_ - scroll_, std::max(x1, x0) - x0,
              line_height_};
}

std::optional<std::size_t> TextInput::character_index_for_point(Point p) const {
  if (!last_bounds_) return std::nullopt;
  const Rect& b = *last_bounds_;
  // Points outside the field give no answer here, whereas index_for_point would take the nearest
  // row.
  if (p.x < b.x || p.x >= b.x + b.width || p.y < b.y || p.y >= b.y + b.height) return std::nullopt;
  auto d = index_for_point(p);
  if (!d) return std::nullopt;
  return editor_.offset_to_utf16(edit_offset_for_display(editor_, *d, masked_));
}

// The order matters: the old composition goes first, then the replacement and commit, then the
// selection, and the new composition last. Were the new one marked earlier, the commit would
// replace it.
void TextInput::apply_input_method(const InputMethodEdit& ime) {
  auto to_bytes = [](const Editor& e, std::size_t utf16) { return e.range_from_utf16({utf16, utf16}).start; };
  std::optional<TextRange> inside;
  if (ime.preedit_selection && !ime.preedit.empty()) {
    Editor scratch;
    scratch.replace_and_mark(std::nullopt, ime.preedit);
    inside = scratch.range_from_utf16(*ime.preedit_selection);
  }
  edit([&](Editor& e) {
    // The composition is not part of the surrounding text: take it out, so
    // the text is what the input method's positions count in.
    if (auto marked = e.marked_range()) e.replace(*marked, "");
    std::optional<TextRange> range;
    // A masked field gives the input method no surrounding text, so positions counted in it can't
    // be used.
    if (ime.replacement && !masked_) {
      auto cursor = static_cast<long>(e.offset_to_utf16(e.cursor()));
      // The start counts from the cursor and may be negative: cursor 5 with start -2 and length 2
      // replaces 3..5. Reaching before the text stops at 0.
      auto start = static_cast<std::size_t>(std::max(0L, cursor + ime.replacement->start));
      range = e.range_from_utf16({start, start + ime.replacement->length});
    }
    // A range with an empty commit still has to run, as it deletes that range.
    if (!ime.commit.empty() || range) e.replace(range, ime.commit);
    if (ime.selection && !masked_) {
      // The anchor is placed first so that select_to keeps the direction of the selection.
      e.move_to(to_bytes(e, ime.selection->anchor));
      e.select_to(to_bytes(e, ime.selection->cursor));
    }
    if (!ime.preedit.empty()) e.replace_and_mark(std::nullopt, ime.preedit, inside);
  });
}

SurroundingText TextInput::surrounding_text() const {
  if (masked_) return {};
  const std::string& text = editor_.text();
  if (auto m = editor_.marked_range()) {
    std::size_t at = editor_.offset_to_utf16(m->start);
    // The composition is left out and both positions sit where it began, which matches how
    // apply_input_method counts after removing it.
    return {text.substr(0, m->start) + text.substr(m->end), at, at};
  }
  auto [start, end] = editor_.selected_range();
  // The anchor is the end that doesn't move: the right one when the selection is reversed.
  std::size_t anchor = editor_.reversed() ? end : start;
  return {text, editor_.offset_to_utf16(editor_.cursor()), editor_.offset_to_utf16(anchor)};
}

void TextInput::select_utf16_range(TextRange range) {
  // The conversion puts the ends in order, so the caret finishes at the later one even if the
  // range came in backwards.
  TextRange bytes = editor_.range_from_utf16(range);
  edit([&](Editor& e) {
    e.move_to(bytes.start);
    e.select_to(bytes.end);
  });
}

}  // namespace velk::desktop
