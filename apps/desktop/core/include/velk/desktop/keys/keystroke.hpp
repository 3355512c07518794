#pragma once

// Keystrokes: modifier words and a key name joined by "-" ("ctrl-shift-i",
// "alt-up", "ctrl-/"), and the label menus show for one ("Ctrl+Shift+I").

#include <cstddef>
#include <string>
#include <string_view>

#include "velk/proto/error.hpp"

namespace velk::desktop::keys {

// Modifiers and a key: a lower-case letter or digit, a symbol such as "/"
// or ",", or a named key (backspace, delete, left, right, up, down, home,
// end, enter, tab, escape, space).
struct Keystroke {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  std::string key;

  bool operator==(const Keystroke&) const = default;
};

// Whether `key` is a key name a keystroke may end with.
bool is_key_name(std::string_view key);

// Reads "ctrl", "alt" and "shift" ("secondary" and "cmd" are ctrl) before
// the key. Anything else fails with an error naming the text.
proto::Result<Keystroke> parse_keystroke(std::string_view text);

// The text a keystroke parses from, modifiers as ctrl, alt, shift.
std::string keystroke_text(const Keystroke& k);

// "Ctrl+Shift+I", "Alt+Up", "Ctrl+/", "Esc".
std::string key_label(const Keystroke& k);

struct KeystrokeHash {
  std::size_t operator()(const Keystroke& k) const noexcept;
};

}  // namespace velk::desktop::keys
