#pragma once

// Which new messages and daemon presence reports raise a desktop
// notification, with its title and body, and the data of a person's hover
// card. Pure functions over the chat model and the notification switches.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/core/ipc/records.hpp"
#include "velk/desktop/notify.hpp"
#include "velk/desktop/settings.hpp"
#include "velk/proto/time.hpp"

namespace velk::desktop::session {

// What the user is looking at when a notice is asked for.
struct NoticeContext {
  // The conversation on screen; none for the server pane.
  std::optional<std::string> looking_at;
  bool window_active = false;
};

std::optional<NotifyRequest> message_notice(std::string_view conversation, const chat::ChatMessage& message,
                                            std::string_view own_nick, const Prefs& prefs,
                                            const NoticeContext& context);
// Whether message_notice may give a notice for the message in some context:
// false only when the switches rule one out (muted, direct off, a channel
// neither watched nor naming the user). The chat model queues only these.
bool may_notify(std::string_view conversation, const chat::ChatMessage& message, const Prefs& prefs);
std::optional<NotifyRequest> overlap_notice_text(const core::ipc::Overlap& overlap, const Prefs& prefs,
                                                 const NoticeContext& context);
std::optional<NotifyRequest> conflict_notice(const core::ipc::Conflict& conflict, const Prefs& prefs,
                                             const NoticeContext& context);
std::optional<NotifyRequest> local_overlap_notice(const core::ipc::LocalOverlap& overlap, const Prefs& prefs,
                                                  const NoticeContext& context);

// A message notice keyed by the conversation, with the message's msgid.
NotifyRequest notice_record(std::string_view conversation, std::string title, const chat::ChatMessage& message,
                            std::string body);
// A presence notice: items joined by ", "; none when overlaps are off, the
// channel is muted or on screen.
std::optional<NotifyRequest> presence_notice(std::string_view channel, std::string title,
                                             const std::vector<std::string>& items, const Prefs& prefs,
                                             const NoticeContext& context);
// The branch, else the last component of the path, else "".
std::string worktree_label(const core::ipc::Worktree& worktree);

struct PersonCard {
  struct Away {
    std::string text;
    bool operator==(const Away&) const = default;
  };
  struct Here {
    bool operator==(const Here&) const = default;
  };
  struct Gone {
    bool operator==(const Gone&) const = default;
  };
  using Group = std::pair<std::string, std::vector<std::string>>;
  using Status = std::variant<Away, Here, Gone>;

  std::string title;
  std::vector<std::string> lines;
  std::vector<Group> groups;
  std::optional<std::string> agent_line;
  Status status = Gone{};
  bool operator==(const PersonCard&) const = default;
};

// `now` is read once by the caller: the clock for the idle time and the
// local-time labels.
PersonCard person_card(const chat::Chat& chat, std::string_view nick, const proto::UtcTime& now);
// The card with the work lists kept to one session, whose name is appended
// to the agent line.
PersonCard session_card(const chat::Chat& chat, std::string_view nick, std::string_view session,
                        const proto::UtcTime& now);
// Against the chat model's clock.
PersonCard person_card(const chat::Chat& chat, std::string_view nick);
PersonCard session_card(const chat::Chat& chat, std::string_view nick, std::string_view session);

}  // namespace velk::desktop::session
