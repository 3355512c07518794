#pragma once

// The conversation pane's texts and what it shows: the nick-taken notice,
// the notification offer, the empty state of the messages area and the
// composer area's note, reply bar and status line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/chat.hpp"

namespace velk::desktop {
class AppView;
}

namespace velk::desktop::view {

inline constexpr std::string_view NOTIFY_OFFER_TEXT =
    "Get a notification when someone mentions you or writes to you, and when someone starts changing files "
    "you're changing.";
inline constexpr std::string_view GUEST_NOTE_TEXT = "You're writing to a guest outside your organisation.";

// "{wanted} is taken, so you're {in_use} here." and how to keep the nick:
// the account in Settings, else signing in.
std::string nick_taken_text(std::string_view wanted, std::string_view in_use, bool has_account);

// Only while the permission is undetermined (0) and the offer was never
// answered.
bool shows_notify_offer(std::uint8_t permission, bool asked);

// The messages area's empty-state text; none while the list shows (an open
// conversation the model holds with a message).
std::optional<std::string> empty_text(const chat::Chat& chat, bool has_connection);

// The "typing" line: uploads first, then the typing line while the text
// goes out as one message, else how many it goes out as.
std::string status_line(const std::vector<std::string>& uploads, std::size_t split_count,
                        const std::optional<std::string>& typing);

// "{sender}: {excerpt}" on one line, or "an earlier message".
std::string reply_summary(const std::optional<chat::ReplyPreview>& preview);

// The open conversation: the current entry unless it is the server's.
const chat::Conversation* open_conversation(const chat::Chat& chat);

struct PaneState {
  std::optional<std::string> nick_taken;
  bool notify_offer = false;
  std::optional<std::string> empty;
  bool guest_note = false;
  // Set while the composer replies.
  std::optional<std::string> reply;
  std::string status;
  std::optional<std::string> notice;
  bool operator==(const PaneState&) const = default;
};

// The pane as the window's state now shows it; `view.typing` as the
// update step left it.
PaneState pane_state(const AppView& view);

// The update step's write: the open conversation's typing line, or none.
void update_typing(AppView& view);

}  // namespace velk::desktop::view
