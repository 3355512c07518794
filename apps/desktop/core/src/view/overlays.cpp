/*
 * Works out what the overlays show: the message menu, the person popover, the side menu and the
 * list of shortcuts. A message menu stores a position and perhaps an id instead of a pointer, so
 * each use finds the message again through menu_conversation and menu_index. follow_message_menu
 * carries an open menu across list changes or tells the caller to drop it.
 */
#include "velk/desktop/view/overlays.hpp"

#include <fmt/format.h>

#include "velk/chat/line_text.hpp"
#include "velk/desktop/keys/bindings.hpp"
#include "velk/desktop/keys/keystroke.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop::view {

namespace unicode = proto::unicode;

namespace {

// The name in the menu must already be in ASCII lower case, since only the open conversation's
// name is lowered here. Null means that the menu's conversation is no longer the open one.
const chat::Conversation* menu_conversation(const chat::Chat& chat, const MessageMenu& menu) {
  if (chat.current >= chat.conversations.size()) return nullptr;
  const chat::Conversation& open = chat.conversations[chat.current];
  return unicode::ascii_lower(open.name) == menu.conversation ? &open : nullptr;
}

// The message's index now: the recorded one when it still holds the id.
std::optional<std::size_t> menu_index(const chat::Conversation& c, const MessageMenu& menu) {
  if (!menu.message) return std::nullopt;
  const std::size_t hint = *menu.message;
  // Without an id there is nothing to verify, so the recorded index is accepted if it is in range.
  if (!menu.msgid) return hint < c.messages.size() ? std::optional(hint) : std::nullopt;
  if (hint < c.messages.size() && c.messages[hint].msgid == menu.msgid) return hint;
  // Searches from the newest message back. If ten older messages were put in front, a message
  // recorded at 5 is found at 15. Counting down this way also copes with an empty list.
  for (std::size_t i = c.messages.size(); i-- > 0;) {
    if (c.messages[i].msgid == menu.msgid) return i;
  }
  return std::nullopt;
}

}  // namespace

// The pointer leads into the conversation's message vector, so use it before the chat changes.
const chat::ChatMessage* menu_message(const chat::Chat& chat, const MessageMenu& menu) {
  const chat::Conversation* c = menu_conversation(chat, menu);
  if (!c) return nullptr;
  const std::optional<std::size_t> i = menu_index(*c, menu);
  return i ? &c->messages[*i] : nullptr;
}

std::vector<MenuEntry> message_menu_entries(const chat::Chat& chat, const MessageMenu& menu, bool copy) {
  using A = MessageMenuAction;
  std::vector<MenuEntry> out;
  // Copying the selection does not depend on the message, so it stays on offer when the message
  // can't be found.
  if (copy) out.push_back({"menu:copy", "Copy", A{A::CopySelection{}}});
  const chat::ChatMessage* m = menu_message(chat, menu);
  if (!m) return out;
  std::string text = chat::event_line(*m);
  // The link is a view, so it is copied into its own string before the line below moves the text
  // away.
  if (std::optional<std::string_view> url = chat::first_url(text))
    out.push_back({"menu:copy-link", "Copy link", A{A::Copy{std::string(*url)}}});
  out.push_back({"menu:copy-text", "Copy text", A{A::Copy{std::move(text)}}});
  if (session::guest_for_member(chat, m->sender))
    out.push_back({"menu:message-privately", "Message privately", A{A::MessagePrivately{m->sender}}});
  // Reply, react and trim name their message by id, so they need one. Trim is further limited to
  // the user's own messages.
  if (m->msgid && !m->kind.get<chat::MessageKind::Overlap>()) {
    out.push_back({"menu:reply", "Reply", A{A::Reply{*m->msgid}}});
    out.push_back({"menu:react", "React\u2026", A{A::React{*m->msgid}}});
    if (unicode::eq_ignore_ascii_case(m->sender, chat.nick))
      out.push_back({"menu:trim", "Trim message", A{A::Trim{*m->msgid}}});
  }
  return out;
}

// An update that only remeasures leaves the rows in place; any other kind counts as a rebuild. No
// updates gives false.
bool rows_rebuilt(const std::vector<ListUpdate>& updates) {
  for (const ListUpdate& u : updates) {
    if (!std::holds_alternative<ListUpdate::Remeasure>(u.value)) return true;
  }
  return false;
}

// Returns the menu with its index brought up to date, or nothing when it should close. A menu that
// is not on a message stays while its conversation is open.
std::optional<MessageMenu> follow_message_menu(MessageMenu menu, const chat::Chat& chat,
                                               const std::vector<TimelineRow>& rows, bool rebuilt) {
  const chat::Conversation* c = menu_conversation(chat, menu);
  if (!c) return std::nullopt;
  if (!menu.message) return menu;
  // After a rebuild a bare index could point at another message, and there is no id to tell.
  if (!menu.msgid && rebuilt) return std::nullopt;
  const std::optional<std::size_t> i = menu_index(*c, menu);
  if (!i) return std::nullopt;
  // Being in the conversation is not enough: the message must also have a row of its own to hang
  // the menu on.
  for (const TimelineRow& row : rows) {
    if (row.message() != i) continue;
    menu.message = i;
    return menu;
  }
  return std::nullopt;
}

// For the user's own nick only the key is filled, so there is no button for messaging oneself. A
// detail is joined to the key, as in "ann/laptop".
PopoverValues popover_values(const chat::Chat& chat, const PersonPopover& popover) {
  PopoverValues v;
  v.key = popover.detail ? fmt::format("{}/{}", popover.nick, *popover.detail) : popover.nick;
  if (unicode::eq_ignore_ascii_case(popover.nick, chat.nick)) return v;
  v.guest = session::guest_for_member(chat, popover.nick);
  v.button = v.guest ? POPOVER_MESSAGE_GUEST : POPOVER_MESSAGE;
  return v;
}

// The label names what choosing it will do, not the present state.
std::string_view side_menu_label(const chat::Chat& chat, const SideMenu& menu) {
  return chat.is_pinned(menu.name) ? "Unstar" : "Star";
}

// Modifiers come in the fixed order Ctrl, Alt, Shift, then the key. Text that can't be parsed
// becomes a single upper-case cap.
std::vector<std::string> key_caps(std::string_view keystroke) {
  proto::Result<keys::Keystroke> k = keys::parse_keystroke(keystroke);
  if (!k) return {unicode::to_upper(keystroke)};
  std::vector<std::string> caps;
  if (k->ctrl) caps.emplace_back("Ctrl");
  if (k->alt) caps.emplace_back("Alt");
  if (k->shift) caps.emplace_back("Shift");
  // The modifiers are cleared because they already have caps of their own.
  caps.push_back(keys::key_label(keys::Keystroke{false, false, false, k->key}));
  return caps;
}

std::vector<ShortcutRow> shortcut_rows() {
  std::vector<ShortcutRow> rows;
  rows.reserve(keys::SHORTCUTS.size());
  for (const keys::Shortcut& s : keys::SHORTCUTS)
    rows.push_back({std::string(s.keystroke), std::string(s.description), key_caps(s.keystroke)});
  return rows;
}

}  // namespace velk::desktop::view
