/*
 * Connects the key actions to the pickers. Each handle calls the view's method for an action it
 * knows and returns Handled; any other action returns GoesOn and leaves the view untouched.
 */
#include "velk/desktop/pickers/keys.hpp"

namespace velk::desktop {

using keys::Action;
using keys::Outcome;

namespace {

// A list picker's three actions.
template <class View>
Outcome handle_list(View& view, Action action, Action up, Action down, Action dismiss) {
  // The actions come in as parameters, so the switcher and the compose picker share this code
  // while each answers only to its own set.
  if (action == up) {
    view.up();
  } else if (action == down) {
    view.down();
  } else if (action == dismiss) {
    view.dismiss();
  } else {
    return Outcome::GoesOn;
  }
  return Outcome::Handled;
}

}  // namespace

namespace switcher {
proto::Status bind_keys(keys::Keymap& keymap) { return keys::add_bindings(keymap, BINDINGS); }
Outcome handle(Switcher& view, Action action) {
  return handle_list(view, action, Action::SwitcherUp, Action::SwitcherDown, Action::SwitcherDismiss);
}
}  // namespace switcher

namespace compose {
proto::Status bind_keys(keys::Keymap& keymap) { return keys::add_bindings(keymap, BINDINGS); }
Outcome handle(Compose& view, Action action) {
  return handle_list(view, action, Action::ComposeUp, Action::ComposeDown, Action::ComposeDismiss);
}
}  // namespace compose

namespace emoji_picker {
Outcome handle(EmojiPicker& view, Action action) {
  // Dismissal is the one action taken here; moving up and down has no counterpart in this picker.
  if (action != Action::EmojiPickerDismiss) return Outcome::GoesOn;
  view.dismiss();
  return Outcome::Handled;
}
}  // namespace emoji_picker

}  // namespace velk::desktop
