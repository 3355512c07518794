// Escape, the window-level copy, reactions and the click listeners of the
// main window's elements. Each ends with a redraw, itself or through what
// it calls.

#include <fmt/format.h>

#include "velk/core/logging.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/app/open_address.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/desktop/update_check.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

// One press undoes one thing. The checks run from the hover card down to the reply target, and the
// first one that is set is cleared and named in the result. With a person card showing over a
// reply target, the first press drops the card and the second drops the target. Reordering the
// branches changes which overlay closes first.
EscapeStep AppView::escape() {
  EscapeStep step = EscapeStep::MarkRead;
  if (person_card) {
    person_card.reset();
    step = EscapeStep::HoveredPerson;
  } else if (message_menu) {
    message_menu.reset();
    step = EscapeStep::MessageMenu;
  } else if (side_menu) {
    side_menu.reset();
    step = EscapeStep::SideMenu;
  } else if (shortcuts_open) {
    shortcuts_open = false;
    step = EscapeStep::Shortcuts;
  } else if (compose) {
    // Dropped without a result; the focus stays where it is.
    compose.reset();
    step = EscapeStep::Compose;
  } else if (popover) {
    popover.reset();
    step = EscapeStep::Popover;
  } else if (reply_target) {
    reply_target.reset();
    step = EscapeStep::ReplyTarget;
  } else {
    // Reached only when none of the states above was set, so closing an overlay does not also mark
    // the conversation read. The step keeps its initial MarkRead.
    send(session::mark_read_current(chat));
  }
  redraw();
  return step;
}

// Returns true only when text was handed to the clipboard. A missing selection, an empty one and a
// missing clipboard port all give false.
bool AppView::copy_selection() {
  if (!selection || selection->empty() || !ports_.clipboard) return false;
  std::string text = selected_text(*selection, chat, rows());
  // A selection can cover something and still yield no text; the clipboard then keeps what it had.
  if (text.empty()) return false;
  ports_.clipboard->write_text(text);
  return true;
}

// The session either turns the reaction into lines to send or explains why it cannot. A success
// also clears the notice, so an earlier error does not linger beside a reaction that worked.
void AppView::react(std::string_view msgid, std::string_view emoji) {
  if (auto lines = session::react(chat, msgid, emoji)) {
    notice.reset();
    send(*lines);
  } else {
    notice = session::command_error_text(lines.error());
  }
  redraw();
}

void AppView::on_emoji_event(const EmojiPickerResult& result) {
  // The picker is dropped once its own delivery has returned.
  ports_.executor.post([gone = std::move(emoji_picker)] {});
  // Taking the target out empties the member on both outcomes, so a picker closed without a choice
  // leaves no message behind for a later pick to land on.
  std::optional<std::string> target = std::exchange(emoji_target, std::nullopt);
  if (result.emoji && target) {
    keep_recent_emoji(*result.emoji);
    react(*target, *result.emoji);
  }
  focus_composer();
  redraw();
}

// The target stores the lower-cased conversation name next to the message id, which ties the reply
// to the conversation it was started in.
void AppView::click_reply(std::string_view msgid) {
  const chat::Conversation& open = chat.conversations[chat.current];
  reply_target = ReplyTarget{proto::unicode::ascii_lower(open.name), std::string(msgid)};
  focus_composer();
  redraw();
}

void AppView::click_reply_cancel() {
  reply_target.reset();
  redraw();
}

void AppView::click_quote(std::string_view msgid) {
  find_message(msgid);
  redraw();
}

// A quick emoji counts as a recent one, as a pick from the picker does; click_reaction leaves the
// recent list alone.
void AppView::click_quick(std::string_view msgid, std::string_view emoji) {
  keep_recent_emoji(emoji);
  react(msgid, emoji);
}

void AppView::click_reaction(std::string_view msgid, std::string_view emoji) { react(msgid, emoji); }

// The menu is dropped before the action runs, so the reset cannot undo state the action sets up.
void AppView::click_menu_row(const MessageMenuAction& action) {
  message_menu.reset();
  on_message_menu(action);
  redraw();
}

void AppView::click_channel_members() {
  details_choice = true;
  redraw();
}

namespace {

// Saves a changed copy of the identity; the settings take it only once it
// is written.
void save_changed_identity(AppView& v, Identity copy) {
  if (proto::Status saved = save_identity(v.settings.home, copy); saved) {
    v.settings.identity = std::move(copy);
  } else {
    // On a failed write the identity in memory stays as it was and the error becomes the notice,
    // so a switch drawn from it keeps its old position.
    v.notice = saved.error().display();
  }
}

}  // namespace

// The caller passes the state as drawn and the click stores its opposite: watched_now true saves
// the channel as not watched.
void AppView::click_channel_watch(std::string_view name, bool watched_now) {
  Identity copy = settings.identity;
  copy.notifications.set_watched(name, !watched_now);
  save_changed_identity(*this, std::move(copy));
  redraw();
}

void AppView::click_channel_mute(std::string_view name, bool muted_now) {
  Identity copy = settings.identity;
  copy.notifications.set_muted(name, !muted_now);
  save_changed_identity(*this, std::move(copy));
  redraw();
}

// Records that the question was answered. click_notify_enable ends here too, so both buttons of
// the offer store the same flag.
void AppView::click_notify_later() {
  Identity copy = settings.identity;
  copy.notifications.asked = true;
  save_changed_identity(*this, std::move(copy));
  redraw();
}

void AppView::click_notify_enable() {
  // A closed channel drops it.
  (void)clicks.send(NotifyMessage{NotifyMessage::Permission{NotifyPermission::Granted}});
  click_notify_later();
}

namespace {

std::string organisation_of(const WebAccess& web) { return web ? web->org : std::string(); }

}  // namespace

// Button 1 acts at once, while 0, 2 and 3 only open a prompt: the assign prompt is answered by
// click_assign, kick and ban by click_guest_confirm. An index above 3 changes nothing and skips
// the redraw.
void AppView::click_guest_button(std::string_view nick, std::size_t button) {
  switch (button) {
    case 0: guest_prompt = GuestPrompt{std::string(nick), GuestPrompt::Kind::Assign}; break;
    case 1:
      send(chat.close_support(nick));
      guest_prompt.reset();
      break;
    case 2: guest_prompt = GuestPrompt{std::string(nick), GuestPrompt::Kind::Kick}; break;
    case 3: guest_prompt = GuestPrompt{std::string(nick), GuestPrompt::Kind::Ban}; break;
    default: return;
  }
  redraw();
}

// The prompt is taken out first, so a second confirm finds none and only redraws. An Assign prompt
// is dropped here without a request, because it needs a member that this click does not carry.
void AppView::click_guest_confirm() {
  std::optional<GuestPrompt> prompt = std::exchange(guest_prompt, std::nullopt);
  if (!prompt || prompt->kind == GuestPrompt::Kind::Assign) {
    redraw();
    return;
  }
  const std::string org = organisation_of(web_access);
  if (prompt->kind == GuestPrompt::Kind::Ban) {
    // A kick has three outcomes: no removal goes to run_admin_request as an empty request, Lines
    // are sent over the chat connection, and a Request takes the same path as a ban.
    run_admin_request(chat.ban(org, prompt->nick), "ban them");
  } else if (std::optional<chat::GuestRemoval> removal = chat.kick(org, prompt->nick); !removal) {
    run_admin_request(std::nullopt, "remove them");
  } else if (const auto* lines = std::get_if<chat::GuestRemoval::Lines>(&removal->value)) {
    send(lines->lines);
  } else {
    run_admin_request(std::get<chat::GuestRemoval::Request>(removal->value).request, "remove them");
  }
  redraw();
}

void AppView::click_guest_cancel() {
  guest_prompt.reset();
  redraw();
}

void AppView::click_guest_unban(std::string_view nick) {
  run_admin_request(chat.unban(organisation_of(web_access), nick), "unban them");
  redraw();
}

void AppView::click_guest_invite(std::string_view nick) {
  run_admin_request(chat.invite(organisation_of(web_access), nick), "invite them");
  redraw();
}

void AppView::click_assign(std::string_view conversation, std::string_view member) {
  send(chat.assign_support(conversation, member));
  guest_prompt.reset();
  redraw();
}

void AppView::click_popover_message(std::string_view nick, bool guest) {
  popover.reset();
  // For a guest the support lines go out before the conversation is opened.
  if (guest) send(chat.open_support(nick));
  open(nick);
  redraw();
}

namespace {

// Adds the key if absent and removes it if present, so two calls with one key restore the set. The
// transparent comparator lets find take the view without building a string.
void flip(std::set<std::string, std::less<>>& set, std::string_view key) {
  if (auto it = set.find(key); it != set.end()) {
    set.erase(it);
  } else {
    set.emplace(key);
  }
}

}  // namespace

void AppView::click_person_open(std::string_view nick) {
  flip(expanded, nick);
  redraw();
}

void AppView::click_changing_now() {
  // This section shares the expanded set with the nicks of click_person_open, under a fixed key.
  flip(expanded, "changing-now");
  redraw();
}

void AppView::click_download_update() {
  if (update) {
    // A running AppImage is offered the AppImage download, any other build the tarball. Opening it
    // as a Service address means that only an https one passes.
    const proto::Download& d = running_as_appimage() ? update->appimage : update->tarball;
    open_address(ports_.opener, AddressKind::Service, d.url);
  }
  redraw();
}

}  // namespace velk::desktop
