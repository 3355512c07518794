/*
 * Reads keystrokes such as "ctrl-shift-a" into modifier flags and a key name, and writes them back
 * either in that form or as a label for display. It also supplies the hash that lets keystrokes
 * serve as map keys.
 */
#include "velk/desktop/keys/keystroke.hpp"

#include <array>
#include <functional>
#include <utility>

namespace velk::desktop::keys {
namespace {

// Named keys and their labels.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> NAMED{{
    {"backspace", "Backspace"},
    {"delete", "Del"},
    {"left", "Left"},
    {"right", "Right"},
    {"up", "Up"},
    {"down", "Down"},
    {"home", "Home"},
    {"end", "End"},
    {"enter", "Enter"},
    {"tab", "Tab"},
    {"escape", "Esc"},
    {"space", "Space"},
}};

// Printable ASCII other than space, letters, digits and '-'. The dash is left out because it
// separates the parts, and the space is written as "space".
bool is_symbol(char c) { return c > ' ' && c < 0x7f && c != '-' && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z'); }

proto::Error refused(std::string_view text, std::string cause) {
  return proto::Error("can't read the keystroke \"" + std::string(text) + "\"", proto::Error(std::move(cause)));
}

}  // namespace

// Capital letters aren't key names: a capital A is "shift-a".
bool is_key_name(std::string_view key) {
  if (key.size() == 1) {
    char c = key[0];
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || is_symbol(c);
  }
  for (const auto& [name, label] : NAMED) {
    if (name == key) return true;
  }
  return false;
}

// Each dash ends a modifier and what is left is the key. "ctrl-shift-a" sets ctrl, then shift, and
// leaves "a"; "ctrl--" fails because the second dash follows an empty word.
proto::Result<Keystroke> parse_keystroke(std::string_view text) {
  Keystroke k;
  std::string_view rest = text;
  for (;;) {
    std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) break;
    std::string_view word = rest.substr(0, dash);
    rest.remove_prefix(dash + 1);
    bool* flag = nullptr;
    // Three spellings share one flag, so "cmd-a" equals "ctrl-a" and "ctrl-cmd-a" is refused as a
    // repeated modifier.
    if (word == "ctrl" || word == "secondary" || word == "cmd") {
      flag = &k.ctrl;
    } else if (word == "alt") {
      flag = &k.alt;
    } else if (word == "shift") {
      flag = &k.shift;
    } else if (word.empty()) {
      return std::unexpected(refused(text, "an empty modifier"));
    } else {
      return std::unexpected(refused(text, "unknown modifier \"" + std::string(word) + "\""));
    }
    if (*flag) return std::unexpected(refused(text, "modifier \"" + std::string(word) + "\" twice"));
    *flag = true;
  }
  if (rest.empty()) return std::unexpected(refused(text, "no key"));
  if (!is_key_name(rest)) return std::unexpected(refused(text, "unknown key \"" + std::string(rest) + "\""));
  k.key = std::string(rest);
  return k;
}

// Modifiers come out in a fixed order, so "shift-ctrl-a" is written as "ctrl-shift-a", which
// parses to the same keystroke.
std::string keystroke_text(const Keystroke& k) {
  std::string out;
  if (k.ctrl) out += "ctrl-";
  if (k.alt) out += "alt-";
  if (k.shift) out += "shift-";
  return out + k.key;
}

std::string key_label(const Keystroke& k) {
  std::string out;
  if (k.ctrl) out += "Ctrl+";
  if (k.alt) out += "Alt+";
  if (k.shift) out += "Shift+";
  // The label replaces the name, so ctrl with escape shows as "Ctrl+Esc"; single letters are
  // raised to capitals further down and other keys are shown as they are.
  for (const auto& [name, label] : NAMED) {
    if (name == k.key) return out + std::string(label);
  }
  if (k.key.size() == 1 && k.key[0] >= 'a' && k.key[0] <= 'z') return out + static_cast<char>(k.key[0] - 'a' + 'A');
  return out + k.key;
}

std::size_t KeystrokeHash::operator()(const Keystroke& k) const noexcept {
  std::size_t mods = (k.ctrl ? 1U : 0U) | (k.alt ? 2U : 0U) | (k.shift ? 4U : 0U);
  // Multiplying by 8 frees the low three bits for the modifiers, 0 to 7; ctrl with shift gives 5.
  // A fourth modifier would need a larger factor.
  return std::hash<std::string>{}(k.key) * 8 + mods;
}

}  // namespace velk::desktop::keys
