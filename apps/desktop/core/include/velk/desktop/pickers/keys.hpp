#pragma once

// The pickers' keys: the bindings of the switcher and the new-message view,
// and each picker's handler of its actions.

#include <array>

#include "velk/desktop/keys/dispatch.hpp"
#include "velk/desktop/keys/keymap.hpp"
#include "velk/desktop/pickers/compose.hpp"
#include "velk/desktop/pickers/emoji_picker.hpp"
#include "velk/desktop/pickers/switcher.hpp"

namespace velk::desktop {

namespace switcher {
inline constexpr std::array<keys::KeyBinding, 3> BINDINGS{{
    {"escape", keys::Action::SwitcherDismiss, "Switcher"},
    {"up", keys::Action::SwitcherUp, "Switcher > TextInput"},
    {"down", keys::Action::SwitcherDown, "Switcher > TextInput"},
}};
proto::Status bind_keys(keys::Keymap& keymap);
keys::Outcome handle(Switcher& view, keys::Action action);
}  // namespace switcher

namespace compose {
inline constexpr std::array<keys::KeyBinding, 3> BINDINGS{{
    {"escape", keys::Action::ComposeDismiss, "Compose"},
    {"up", keys::Action::ComposeUp, "Compose > TextInput"},
    {"down", keys::Action::ComposeDown, "Compose > TextInput"},
}};
proto::Status bind_keys(keys::Keymap& keymap);
keys::Outcome handle(Compose& view, keys::Action action);
}  // namespace compose

namespace emoji_picker {
keys::Outcome handle(EmojiPicker& view, keys::Action action);
}  // namespace emoji_picker

// A picker's panel as an action target; the view must outlive it.
template <class View>
class PickerTarget final : public keys::ActionTarget {
 public:
  explicit PickerTarget(View& view) : view_(&view) {}
  keys::Outcome handle(keys::Action action) override;

 private:
  View* view_;
};

template <>
inline keys::Outcome PickerTarget<Switcher>::handle(keys::Action a) { return switcher::handle(*view_, a); }
template <>
inline keys::Outcome PickerTarget<Compose>::handle(keys::Action a) { return compose::handle(*view_, a); }
template <>
inline keys::Outcome PickerTarget<EmojiPicker>::handle(keys::Action a) { return emoji_picker::handle(*view_, a); }

}  // namespace velk::desktop
