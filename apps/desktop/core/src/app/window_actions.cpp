// The window's answers to its actions, and the results of the switcher and
// the new-message view.

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/session/session.hpp"

namespace velk::desktop {

using keys::Action;
using keys::Outcome;

// Actions not listed return GoesOn, which tells the caller that the window did not use them.
keys::Outcome AppView::handle_action(Action action) {
  switch (action) {
    case Action::NewMessage: new_message(); break;
    case Action::JumpTo: jump_to(); break;
    case Action::NextChannel: step_conversation(+1); break;
    case Action::PreviousChannel: step_conversation(-1); break;
    case Action::NextUnread: step_unread(+1); break;
    case Action::PreviousUnread: step_unread(-1); break;
    case Action::MarkRead: escape(); break;
    case Action::MarkAllRead:
      send(chat.mark_all_read());
      redraw();
      break;
    case Action::ToggleDetails:
      // Stores the opposite of what is shown now, so the first press works even when the user has
      // made no choice yet.
      details_choice = !details_shown();
      redraw();
      break;
    case Action::ShowShortcuts:
      shortcuts_open = true;
      redraw();
      break;
    case Action::OpenSettings: open_settings(std::nullopt); break;
    case Action::TextInputCopy: copy_selection(); break;
    default: return Outcome::GoesOn;
  }
  return Outcome::Handled;
}

void AppView::jump_to() {
  switcher = Switcher::make(ports_.executor, jump_entries());
  // The raw pointer only identifies the switcher that was subscribed to; it is compared and never
  // dereferenced.
  switcher->subscribe(weak_from_this(), [from = switcher.get()](AppView& self, const SwitcherResult& r) {
    // A replaced switcher's late result changes nothing.
    if (self.switcher.get() == from) self.on_switcher_event(r);
  });
  redraw();
}

// A result without a key opens nothing and returns the focus to the composer.
void AppView::on_switcher_event(const SwitcherResult& result) {
  switcher.reset();
  if (result.key) {
    open(*result.key);
  } else {
    focus_composer();
  }
  redraw();
}

// Without keys, the focus just returns to the composer. A single key opens that conversation
// directly, while several start a group, whose lines are sent before the composer gets the focus.
void AppView::on_compose_event(const ComposeResult& result) {
  compose.reset();
  if (!result.keys) {
    focus_composer();
  } else if (result.keys->size() == 1) {
    open(result.keys->front());
  } else {
    send(session::start_group(chat, *result.keys));
    focus_composer();
  }
  redraw();
}

}  // namespace velk::desktop
