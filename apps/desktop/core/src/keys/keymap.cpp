/*
 * Maps keystrokes to actions depending on where the focus is. Bindings are kept in the order they
 * were added, with an index by keystroke beside them; resolve goes through the bindings of one
 * keystroke and picks the one whose context matches deepest. Context text such as "A > B" is
 * parsed into a path of names, outermost first.
 */
#include "velk/desktop/keys/keymap.hpp"

#include <utility>

namespace velk::desktop::keys {
namespace {

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The deepest index of `contexts` at which `path` ends, with the names
// before it directly above; -1 for no context, none when it does not match.
std::optional<std::ptrdiff_t> match_depth(const std::vector<std::string>& path,
                                          std::span<const std::string_view> contexts) {
  if (path.empty()) return -1;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(path.size());
  // For path A, B and contexts X, A, B, C, d = 3 compares B, C and fails, then d = 2 compares A, B
  // and is returned. Stopping at n - 1 keeps the index from going below zero, and a path longer
  // than `contexts` never enters the loop.
  for (std::ptrdiff_t d = static_cast<std::ptrdiff_t>(contexts.size()) - 1; d >= n - 1; --d) {
    bool all = true;
    for (std::ptrdiff_t i = 0; i < n && all; ++i) {
      all = contexts[static_cast<std::size_t>(d - n + 1 + i)] == path[static_cast<std::size_t>(i)];
    }
    if (all) return d;
  }
  return std::nullopt;
}

}  // namespace

proto::Result<std::vector<std::string>> parse_context(std::string_view text) {
  std::vector<std::string> out;
  // Blank text is no context rather than an error; such a binding matches everywhere.
  if (trim_spaces(text).empty()) return out;
  std::string_view rest = text;
  for (;;) {
    std::size_t gt = rest.find('>');
    std::string_view part = trim_spaces(rest.substr(0, gt));
    // Catches a doubled or dangling separator: "A >" leaves an empty rest after the first name and
    // is refused.
    if (part.empty()) return proto::fail("can't read the key context \"" + std::string(text) + "\": an empty name");
    out.emplace_back(part);
    if (gt == std::string_view::npos) break;
    rest.remove_prefix(gt + 1);
  }
  return out;
}

// Both texts are parsed before anything is stored, so a refused binding leaves the keymap as it
// was.
proto::Status Keymap::add(std::string_view keystroke, Action action, std::string_view context) {
  auto k = parse_keystroke(keystroke);
  if (!k) return std::unexpected(std::move(k.error()));
  auto c = parse_context(context);
  if (!c) return std::unexpected(std::move(c.error()));
  add(Binding{std::move(*k), action, std::move(*c)});
  return {};
}

void Keymap::add(Binding binding) {
  // The size before the push is the index the new binding gets, so this line must come before the
  // next one.
  by_keystroke_[binding.keystroke].push_back(bindings_.size());
  bindings_.push_back(std::move(binding));
}

std::optional<Action> Keymap::resolve(const Keystroke& keystroke, std::span<const std::string_view> contexts) const {
  auto it = by_keystroke_.find(keystroke);
  if (it == by_keystroke_.end()) return std::nullopt;
  std::optional<Action> best;
  // One below the -1 of a binding without context, so that such a binding can still be chosen when
  // nothing deeper matches.
  std::ptrdiff_t best_depth = -2;
  for (std::size_t index : it->second) {
    const Binding& b = bindings_[index];
    auto depth = match_depth(b.context, contexts);
    // Later bindings come later here, so ">=" lets them win a tie.
    if (depth && *depth >= best_depth) {
      best_depth = *depth;
      best = b.action;
    }
  }
  return best;
}

// The earliest binding added wins here, whereas resolve lets the latest win a tie. Contexts of two
// or more names are passed over.
const Binding* Keymap::first_binding(Action action, std::string_view context) const {
  for (const Binding& b : bindings_) {
    if (b.action != action) continue;
    if (b.context.empty() || (b.context.size() == 1 && b.context[0] == context)) return &b;
  }
  return nullptr;
}

// Rows before a refused one stay in the keymap.
proto::Status add_bindings(Keymap& keymap, std::span<const KeyBinding> rows) {
  for (const KeyBinding& row : rows) {
    if (auto added = keymap.add(row.keystroke, row.action, row.context); !added) return added;
  }
  return {};
}

}  // namespace velk::desktop::keys
