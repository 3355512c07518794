/*
 * Gathers the texts and flags shown around the message list into one PaneState. pane_state reads
 * the AppView and leaves each decision to a small function that takes plain values. The typing
 * text is not worked out there: update_typing stores it in the view, so it must run first for the
 * status line to be current.
 */
#include "velk/desktop/view/pane.hpp"

#include <fmt/format.h>

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/desktop/view/labels.hpp"
#include "velk/proto/product.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop::view {

// Wanted "ann" and in use "ann_" gives "ann is taken, so you're ann_ here.", followed by advice
// that depends on whether an account is set.
std::string nick_taken_text(std::string_view wanted, std::string_view in_use, bool has_account) {
  std::string text = fmt::format("{} is taken, so you're {} here.", wanted, in_use);
  if (has_account) return text + " Your account should hold it: check the account in Settings.";
  return text + fmt::format(" Sign in with {} in Settings, and your connections share {} as your account.",
                            proto::product::WEB_SERVICE_NAME, wanted);
}

// Any permission value other than 0, or having asked before, ends the offer.
bool shows_notify_offer(std::uint8_t permission, bool asked) { return permission == 0 && !asked; }

// A server conversation counts as nothing open, so callers handle it just like an index out of
// range.
const chat::Conversation* open_conversation(const chat::Chat& chat) {
  if (chat.current >= chat.conversations.size()) return nullptr;
  const chat::Conversation& c = chat.conversations[chat.current];
  return c.kind == chat::ConversationKind::Server ? nullptr : &c;
}

// Nothing is returned when there are messages to show. Otherwise the checks run from the most
// specific state to the least: an open conversation, a registered connection, a connection still
// starting, none at all.
std::optional<std::string> empty_text(const chat::Chat& chat, bool has_connection) {
  if (const chat::Conversation* open = open_conversation(chat)) {
    if (!open->messages.empty()) return std::nullopt;
    return fmt::format("Nothing's been said in {} yet.", chat.title(open->name));
  }
  if (chat.connection.is_registered()) return "Pick a channel on the left, or /join one.";
  if (has_connection) return "Connecting…";
  return "Choose a server in Settings to start.";
}

// Uploads hide the split notice, which hides the typing text. Two uploads with a split count of 3
// show "Sharing 2 files…". A count of 0 or 1 means no split, so typing shows.
std::string status_line(const std::vector<std::string>& uploads, std::size_t split_count,
                        const std::optional<std::string>& typing) {
  if (uploads.size() == 1) return fmt::format("Sharing {}…", uploads.front());
  if (uploads.size() > 1) return fmt::format("Sharing {} files…", uploads.size());
  if (split_count < 2) return typing.value_or(std::string());
  return fmt::format("Will send as {} messages", split_count);
}

// Without a preview of the quoted message, a general phrase stands in for it.
std::string reply_summary(const std::optional<chat::ReplyPreview>& preview) {
  if (!preview) return "an earlier message";
  return one_line_label(preview->sender + ": " + preview->text);
}

namespace {

// The account may be held in either place, and the settings themselves may be absent.
bool has_account(const DesktopSettings& s) {
  return s.identity.account.has_value() || (s.settings && s.settings->account.has_value());
}

}  // namespace

PaneState pane_state(const AppView& view) {
  const chat::Chat& chat = view.chat;
  const chat::Conversation* open = open_conversation(chat);
  PaneState s;
  if (std::optional<std::string> wanted = session::wanted_nick(chat))
    s.nick_taken = nick_taken_text(*wanted, chat.nick, has_account(view.settings));
  s.notify_offer = shows_notify_offer(view.permission, view.settings.identity.notifications.asked);
  // Having a command channel is what counts as having a connection here.
  s.empty = empty_text(chat, view.commands() != nullptr);
  s.guest_note = open != nullptr && chat.guest_info(open->name).has_value();
  // Only the open conversation's target shows.
  if (view.reply_target && open && proto::unicode::eq_ignore_ascii_case(view.reply_target->conversation, open->name))
    s.reply = reply_summary(session::reply_quote(chat, view.reply_target->msgid));
  s.status = status_line(view.uploads, view.split_count, view.typing);
  s.notice = view.notice;
  return s;
}

// Clears the text when no conversation is open, so that one left earlier does not keep its typing
// line.
void update_typing(AppView& view) {
  const chat::Conversation* open = open_conversation(view.chat);
  view.typing = open ? view.chat.typing_line(open->name) : std::nullopt;
}

}  // namespace velk::desktop::view
