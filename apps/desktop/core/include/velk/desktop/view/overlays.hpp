#pragma once

// What the overlays show: the message menu's entries and its message, the
// person popover's button, the side menu's label and the shortcuts sheet's
// rows with their key caps.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/app/overlays.hpp"
#include "velk/desktop/timeline/refresh.hpp"
#include "velk/desktop/timeline/rows.hpp"

namespace velk::desktop::view {

// The menu's message in the open conversation: by id, or by index for a
// message without one; null when the conversation is another one or the
// message is gone.
const chat::ChatMessage* menu_message(const chat::Chat& chat, const MessageMenu& menu);

// The menu's entries in order; `copy` when there is selected text.
std::vector<MenuEntry> message_menu_entries(const chat::Chat& chat, const MessageMenu& menu, bool copy);

// The menu after the rows were built again (`rebuilt`: a reset or splice):
// closed when the conversation changed or its message left the rows, and
// for a message without an id at any rebuild; the index follows the id.
// A reset or a splice among the updates.
bool rows_rebuilt(const std::vector<ListUpdate>& updates);
std::optional<MessageMenu> follow_message_menu(MessageMenu menu, const chat::Chat& chat,
                                               const std::vector<TimelineRow>& rows, bool rebuilt);

inline constexpr std::string_view POPOVER_MESSAGE = "Message";
inline constexpr std::string_view POPOVER_MESSAGE_GUEST = "Message privately";

struct PopoverValues {
  // The conversation its button opens: the nick, or "{nick}/{second}".
  std::string key;
  // The button's label; none on the user's own popover.
  std::optional<std::string_view> button;
  // The user is a person and the nick a guest: the button opens support.
  bool guest = false;
  bool operator==(const PopoverValues&) const = default;
};
PopoverValues popover_values(const chat::Chat& chat, const PersonPopover& popover);

// "Unstar" for a pinned conversation, else "Star".
std::string_view side_menu_label(const chat::Chat& chat, const SideMenu& menu);

// A keystroke's caps the way Linux desktops write them: one per modifier
// ("Ctrl", "Alt", "Shift"), then the key as menus name it.
std::vector<std::string> key_caps(std::string_view keystroke);

struct ShortcutRow {
  std::string keystroke;
  std::string description;
  std::vector<std::string> caps;
  bool operator==(const ShortcutRow&) const = default;
};
// The sheet's sixteen rows, from the shortcuts table.
std::vector<ShortcutRow> shortcut_rows();

}  // namespace velk::desktop::view
