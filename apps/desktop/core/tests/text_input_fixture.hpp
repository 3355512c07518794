/*
 * Builds a TextInput whose layout can be worked out by hand and whose surroundings are fakes. Text
 * goes in through type or the input's own calls, events wait in the ManualExecutor until drain
 * runs it, and the owner's list then holds them in order. Geometry comes from paint, which lays
 * the field out at x 10, y 100 with a width of 500, so coordinates in the tests include that
 * origin.
 */
#pragma once

// A text field with a fixed-advance layout, a fake clipboard and focus, and
// an owner that records the field's events.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/desktop/input/text_input.hpp"
#include "velk/desktop/manual_executor.hpp"

namespace velk::desktop::test {

// Every character (scalar) 10 px wide; lines 20 px; a 760 px window.
class FixedMetrics final : public LineMetrics {
 public:
  float width(std::string_view line) override { return 10.0f * static_cast<float>(chars(line, line.size())); }
  float x_for_offset(std::string_view line, std::size_t offset) override {
    return 10.0f * static_cast<float>(chars(line, offset));
  }
  std::size_t offset_for_x(std::string_view line, float x) override {
    // Finds the nearest character boundary: x = 24 is past the midpoints 5 and 15 but not 25, so
    // it gives offset 2 in plain ASCII. The inner loop skips UTF-8 continuation bytes, so the
    // offset can't fall inside a character.
    std::size_t pos = 0;
    for (float left = 0; pos < line.size(); left += 10) {
      if (x < left + 5) break;
      ++pos;
      while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) ++pos;
    }
    return pos;
  }
  float line_height() override { return 20; }
  float viewport_height() override { return 760; }

 private:
  static std::size_t chars(std::string_view s, std::size_t end) {
    std::size_t n = 0;
    // Continuation bytes have the top bits 10, so counting the other bytes counts characters.
    for (std::size_t i = 0; i < end && i < s.size(); ++i) n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    return n;
  }
};

class FakeClipboard final : public Clipboard {
 public:
  ClipboardContents contents;
  std::vector<std::string> written;
  ClipboardContents read() override { return contents; }
  void write_text(std::string_view text) override { written.emplace_back(text); }
};

class FakeFocus final : public FocusHandle {
 public:
  bool focused = false;
  // Net moves: previous takes one off.
  int nexts = 0;
  void focus() override { focused = true; }
  [[nodiscard]] bool is_focused() const override { return focused; }
  void next() override { ++nexts; }
  void previous() override { --nexts; }
};

struct Owner {
  std::vector<InputEvent> events;
};

struct Field {
  // Members are built in this order, so ex must stand before input, which takes it in its
  // constructor.
  ManualExecutor ex;
  FixedMetrics metrics;
  FakeClipboard clipboard;
  FakeFocus focus;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  TextInput input{ex, "input", "Message", "Write a message"};
  int redraws = 0;

  explicit Field(bool chat = false, bool masked = false) {
    if (chat) input.chat();
    input.set_masked(masked);
    // The redraw callback holds this, so a Field must stay where it was built.
    input.attach({&focus, &metrics, &clipboard, [this] { ++redraws; }, {}});
    input.subscribe(std::weak_ptr<Owner>(owner), [](Owner& o, const InputEvent& e) { o.events.push_back(e); });
  }
  std::vector<InputEvent> drain() {
    ex.run_ready();
    return std::exchange(owner->events, {});
  }
  TextFrame paint(float height = 400) { return input.prepaint(Rect{10, 100, 500, height}); }
  void type(std::string_view s) { input.replace_text_in_range(std::nullopt, s); }
};

}  // namespace velk::desktop::test
