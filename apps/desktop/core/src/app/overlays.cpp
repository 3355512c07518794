// The overlays' listeners: the message menu at a row, the presses that
// reach a backdrop, the popover's button and the side menu's entry.

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/selection/selection.hpp"
#include "velk/desktop/view/overlays.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

// Always opens a menu. Its message stays empty when no conversation is current, the row is out of
// range or the row is not a message.
void AppView::open_message_menu(std::size_t row, WindowPoint at) {
  MessageMenu menu;
  menu.at = at;
  if (chat.current < chat.conversations.size()) {
    const chat::Conversation& open = chat.conversations[chat.current];
    menu.conversation = proto::unicode::ascii_lower(open.name);
    if (row < rows().size()) {
      // A row is not a message index: event runs and the like take rows too, so the row is asked
      // for its message and the answer is checked against the list.
      if (std::optional<std::size_t> i = rows()[row].message(); i && *i < open.messages.size()) {
        menu.message = i;
        menu.msgid = open.messages[*i].msgid;
      }
    }
  }
  message_menu = std::move(menu);
  redraw();
}

std::vector<MenuEntry> AppView::message_menu_entries() const {
  if (!message_menu) return {};
  // Copy is offered under the same test on the selection as copy_selection makes, so the entry is
  // not enabled for a selection without text.
  const bool copy = selection && !selection->empty() && !selected_text(*selection, chat, rows()).empty();
  return view::message_menu_entries(chat, *message_menu, copy);
}

// Tells the caller true only for a left press on the message menu's backdrop. The other backdrops
// close on a left press but still give false, and a press inside the panel closes nothing.
bool AppView::overlay_press(Overlay overlay, PressButton button, bool inside_panel) {
  if (inside_panel) return false;
  if (overlay == Overlay::MessageMenu) {
    if (button == PressButton::Left) return press_menu_backdrop();
    // A right press closes the menu and gives false, unlike the left press above.
    if (button == PressButton::Right && message_menu) {
      message_menu.reset();
      redraw();
    }
    return false;
  }
  if (button != PressButton::Left) return false;
  switch (overlay) {
    case Overlay::EmojiPicker: press_picker_backdrop(); break;
    case Overlay::Switcher: press_switcher_backdrop(); break;
    case Overlay::Compose: press_compose_backdrop(); break;
    case Overlay::Popover: press_popover_backdrop(); break;
    case Overlay::Shortcuts: press_shortcuts_backdrop(); break;
    case Overlay::SideMenu: press_side_menu_backdrop(); break;
    case Overlay::MessageMenu: break;
  }
  return false;
}

void AppView::click_popover_button() {
  if (!popover) return;
  // The values and the nick are taken while the popover still exists, because it is reset before
  // they are used.
  const view::PopoverValues values = view::popover_values(chat, *popover);
  const std::string nick = popover->nick;
  popover.reset();
  // Without a button to act on, the click just closes the popover.
  if (!values.button) {
    redraw();
    return;
  }
  // As in click_popover_message, a guest's support lines are sent before the conversation opens.
  if (values.guest) send(chat.open_support(nick));
  open(values.key);
  redraw();
}

void AppView::click_side_menu_star() {
  if (!side_menu) return;
  // A copy, so the name outlives the menu if the call below drops it.
  const std::string name = side_menu->name;
  side_menu_star(name, chat.is_pinned(name));
}

}  // namespace velk::desktop
