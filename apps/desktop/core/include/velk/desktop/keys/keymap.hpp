#pragma once

// The keymap: bindings of keystrokes to actions, each valid anywhere or in
// a key context ("Switcher", "Switcher > TextInput"), and the rule that
// picks one binding for a keystroke on a focus path.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velk/desktop/keys/action.hpp"
#include "velk/desktop/keys/keystroke.hpp"
#include "velk/proto/error.hpp"

namespace velk::desktop::keys {

struct Binding {
  Keystroke keystroke;
  Action action;
  // The context's names, outermost first; empty: valid anywhere.
  std::vector<std::string> context;
};

// "A > B" into {"A", "B"}; the empty text is no context.
proto::Result<std::vector<std::string>> parse_context(std::string_view text);

class Keymap {
 public:
  // Adds a binding after all others; fails on a keystroke or context that
  // does not parse, naming the text.
  proto::Status add(std::string_view keystroke, Action action, std::string_view context = {});
  void add(Binding binding);

  // The action for a keystroke, given the key contexts of the focus path
  // from the window's root to the focused element. Of the matching
  // bindings, the one whose context matches deepest wins, then the one added
  // later; a binding without a context matches below every context.
  [[nodiscard]] std::optional<Action> resolve(const Keystroke& keystroke,
                                              std::span<const std::string_view> contexts) const;

  // In the order added.
  [[nodiscard]] std::span<const Binding> bindings() const { return bindings_; }
  // Whether any binding, in any context, has this keystroke.
  [[nodiscard]] bool binds(const Keystroke& keystroke) const { return by_keystroke_.contains(keystroke); }

  // The first binding of `action` with no context or exactly `context`.
  [[nodiscard]] const Binding* first_binding(Action action, std::string_view context = {}) const;

 private:
  std::vector<Binding> bindings_;
  std::unordered_map<Keystroke, std::vector<std::size_t>, KeystrokeHash> by_keystroke_;
};

// One row of a constant binding table.
struct KeyBinding {
  std::string_view keystroke;
  Action action;
  std::string_view context = {};
};

// Adds the rows in order; stops at the first that fails to parse.
proto::Status add_bindings(Keymap& keymap, std::span<const KeyBinding> rows);

}  // namespace velk::desktop::keys
