#pragma once

// The client's one text field, without a toolkit: the message composer (chat
// mode), the pickers' search fields and the settings fields. It owns its
// Editor, lays its lines out through LineMetrics, answers the field's
// actions and the input method's requests (UTF-16 offsets), and reports to
// its owner through InputChanged, InputSubmitted and InputAttachments.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/desktop/clipboard.hpp"
#include "velk/desktop/edit/editor.hpp"
#include "velk/desktop/executor.hpp"
#include "velk/desktop/input/emitter.hpp"
#include "velk/proto/error.hpp"

namespace velk::desktop {

struct Point {
  float x = 0;
  float y = 0;
};

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const Rect&) const = default;
};

// Shaping of single display lines (no line feed, no wrapping). Offsets are
// byte offsets into the line.
class LineMetrics {
 public:
  virtual ~LineMetrics() = default;
  virtual float width(std::string_view line) = 0;
  // The x of the first glyph at or after `offset`, else the line's width.
  virtual float x_for_offset(std::string_view line, std::size_t offset) = 0;
  // The character boundary closest to `x`.
  virtual std::size_t offset_for_x(std::string_view line, float x) = 0;
  virtual float line_height() = 0;
  // The window's viewport height.
  virtual float viewport_height() = 0;
};

// The field's place in the window's focus chain.
class FocusHandle {
 public:
  virtual ~FocusHandle() = default;
  virtual void focus() = 0;
  [[nodiscard]] virtual bool is_focused() const = 0;
  virtual void next() = 0;
  virtual void previous() = 0;
};

// What the drawing side lends the field; every member may be missing.
struct TextInputPorts {
  FocusHandle* focus = nullptr;
  LineMetrics* metrics = nullptr;
  Clipboard* clipboard = nullptr;
  std::function<void()> redraw;
  // The window's text-input refresh (acts only while the field has focus).
  std::function<void()> refresh_input_method;
};

struct InputChanged {
  std::string text;
  bool operator==(const InputChanged&) const = default;
};
struct InputSubmitted {
  std::string text;
  bool operator==(const InputSubmitted&) const = default;
};
struct PastedImage {
  std::string format;
  std::vector<std::uint8_t> bytes;
  // FNV-1a of the bytes.
  std::uint64_t id = 0;
  bool operator==(const PastedImage&) const = default;
};
struct InputAttachments {
  std::vector<std::string> paths;
  std::vector<PastedImage> images;
  bool operator==(const InputAttachments&) const = default;
};
using InputEvent = std::variant<InputChanged, InputSubmitted, InputAttachments>;

// One laid-out frame: what the drawing side paints. Its text is valid until
// the field's next prepaint.
struct TextFrame {
  struct Line {
    std::size_t index = 0;
    // Into `text`.
    std::size_t start = 0;
    std::size_t end = 0;
    float y = 0;
    // The composition's run, in line offsets.
    std::optional<TextRange> underline;
  };
  Rect bounds;
  // The display text, or the placeholder while the text is empty.
  std::string_view text;
  bool placeholder = false;
  // Only the lines that meet the bounds.
  std::vector<Line> lines;
  // Set while the selection is empty; painted only while focused.
  std::optional<Rect> caret;
  bool focused = false;
  std::vector<Rect> selection;

  [[nodiscard]] std::string_view line_text(const Line& l) const {
    return text.substr(l.start, l.end - l.start);
  }
};

enum class AccessibleRole { TextInput, PasswordInput };

// One input-method event as toolkits deliver it: a commit, the composition
// that stands after it, and a selection. Positions are UTF-16 offsets into
// the surrounding text: the stored text without the open composition.
struct InputMethodEdit {
  std::string commit;
  // The commit replaces `length` units from `start` units after the cursor.
  struct Replacement {
    long start = 0;
    std::size_t length = 0;
  };
  std::optional<Replacement> replacement;
  // Empty: no composition after this event.
  std::string preedit;
  // Selected inside the preedit, in its UTF-16 units.
  std::optional<TextRange> preedit_selection;
  // The selection to make in the surrounding text, before the preedit.
  struct Selection {
    std::size_t anchor = 0;
    std::size_t cursor = 0;
  };
  std::optional<Selection> selection;
};

// What the input method sees of the field.
struct SurroundingText {
  std::string text;
  // UTF-16 offsets into `text`; both at the composition while one is open.
  std::size_t cursor = 0;
  std::size_t anchor = 0;
  bool operator==(const SurroundingText&) const = default;
};

class TextInput {
 public:
  TextInput(UiExecutor& executor, std::string id, std::string label, std::string placeholder);
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  // The composer: multi-line, sent history, submit empties the field, pasted
  // files and images become attachments.
  TextInput& chat();
  // Password fields: bullets, no copy or cut, nothing for the input method.
  TextInput& set_masked(bool masked);

  [[nodiscard]] const std::string& id() const { return id_; }
  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] const std::string& placeholder() const { return placeholder_; }
  [[nodiscard]] bool masked() const { return masked_; }
  [[nodiscard]] bool is_chat() const { return chat_; }
  [[nodiscard]] const Editor& editor() const { return editor_; }
  [[nodiscard]] const std::string& text() const { return editor_.text(); }
  [[nodiscard]] std::string display_text() const { return editor_.display_text(masked_); }
  [[nodiscard]] AccessibleRole accessible_role() const {
    return masked_ ? AccessibleRole::PasswordInput : AccessibleRole::TextInput;
  }

  template <class S, class F>
  Subscription subscribe(std::weak_ptr<S> subscriber, F fn) {
    return events_.subscribe(std::move(subscriber), std::move(fn));
  }

  void attach(TextInputPorts ports);
  void detach() { ports_ = {}; }
  [[nodiscard]] const TextInputPorts& ports() const { return ports_; }

  // Fills or clears the field; no InputChanged.
  void set_text(std::string_view text);
  void set_placeholder(std::string text);
  // Focuses now, or on attach when no focus handle is lent yet.
  void focus();
  [[nodiscard]] bool is_focused() const { return ports_.focus && ports_.focus->is_focused(); }

  // Layout and painting.
  [[nodiscard]] float layout_height() const;
  TextFrame prepaint(Rect bounds);
  // Paints the frame's lines through `draw`; a line that fails is skipped
  // with a warning.
  static void paint(const TextFrame& frame, const std::function<proto::Status(const TextFrame::Line&)>& draw);
  [[nodiscard]] std::optional<std::size_t> index_for_point(Point p) const;
  void on_mouse_down(Point p, bool shift);
  // Pixels, positive towards the top of the text. False when every line
  // fits and the enclosing views should get the wheel.
  bool on_scroll_wheel(float delta);
  [[nodiscard]] float scroll() const { return scroll_; }
  [[nodiscard]] const std::optional<Rect>& last_bounds() const { return last_bounds_; }

  // The field's action handlers; a false result lets the action go on to
  // the enclosing views.
  bool backspace();
  bool backspace_word();
  bool backspace_line();
  bool word_left();
  bool word_right();
  bool delete_forward();
  bool left();
  bool right();
  bool select_left();
  bool select_right();
  bool select_all();
  bool home();
  bool end();
  bool paste();
  bool copy();
  bool cut();
  bool submit();
  bool older();
  bool new_line();
  bool newer();
  bool next();
  bool previous();
  // False with an empty selection or a masked field.
  bool copy_selection();

  // The input method's requests, in UTF-16 offsets of the stored text.
  struct SelectedRange {
    TextRange range;
    bool reversed = false;
  };
  [[nodiscard]] SelectedRange selected_text_range() const;
  [[nodiscard]] std::optional<TextRange> marked_text_range() const;
  std::string text_for_range(TextRange range, TextRange* adjusted = nullptr) const;
  void replace_text_in_range(std::optional<TextRange> range, std::string_view text);
  void replace_and_mark_text_in_range(std::optional<TextRange> range, std::string_view text,
                                      std::optional<TextRange> selected);
  void unmark_text();
  void insert_clipboard_item(const ClipboardContents& item);
  [[nodiscard]] std::optional<Rect> bounds_for_range(TextRange range, Rect element) const;
  [[nodiscard]] std::optional<std::size_t> character_index_for_point(Point p) const;
  void select_utf16_range(TextRange range);
  [[nodiscard]] std::size_t text_len_utf16() const { return editor_.offset_to_utf16(editor_.text().size()); }

  // A toolkit's input-method event, applied as one edit (at most one
  // InputChanged). A masked field takes only the texts: its input method
  // sees no surrounding text to place ranges in.
  void apply_input_method(const InputMethodEdit& edit);
  // Empty for a masked field.
  [[nodiscard]] SurroundingText surrounding_text() const;

  // Runs `op` on the editor as one edit: at most one InputChanged, then the
  // input-method refresh and a redraw.
  template <class F>
  void edit(F&& op) {
    std::string before = editor_.text();
    op(editor_);
    if (editor_.text() != before) events_.send(InputChanged{editor_.text()});
    refresh_and_redraw();
  }

 private:
  struct LaidLine {
    std::size_t start = 0;
    std::size_t end = 0;
  };

  void refresh_and_redraw();
  void redraw();
  [[nodiscard]] std::size_t line_of(std::size_t display_offset) const;
  [[nodiscard]] float x_on_line(std::size_t line, std::size_t display_offset) const;
  [[nodiscard]] std::string_view laid_line(std::size_t line) const;

  Emitter<InputEvent> events_;
  Editor editor_;
  TextInputPorts ports_;
  std::string id_;
  std::string label_;
  std::string placeholder_;
  bool masked_ = false;
  bool chat_ = false;
  bool wants_focus_ = false;
  std::optional<std::size_t> last_cursor_;
  // The text and lines of the last paint.
  std::string laid_text_;
  std::vector<LaidLine> lines_;
  std::optional<Rect> last_bounds_;
  float line_height_ = 0;
  float scroll_ = 0;
};

}  // namespace velk::desktop
