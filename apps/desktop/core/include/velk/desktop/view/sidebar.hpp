#pragma once

// The sidebar as a flat list of rows: section headers, conversation rows,
// captions and foldable groups, built from the chat model's sidebar and
// the window's open groups. The conversation rows' order is the order the
// window steps through.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/session/session.hpp"

namespace velk::desktop {
class AppView;
}

namespace velk::desktop::view {

inline constexpr std::string_view GUESTS_NOTE = "Guest conversations are shared with your team";
inline constexpr std::string_view CLOSED_GUESTS_KEY = "guests:closed";
inline constexpr std::string_view CLOSED_GUESTS_LABEL = "Closed";

// "Starred", "Channels", "Direct messages", "Guests", "Agents".
std::string_view section_title(chat::SidebarSection section);

// The group marker of a conversation row.
enum class GroupMark : std::uint8_t { Closed = 0, Open = 1, None = 2 };

struct SidebarRow {
  struct Shelf {
    std::optional<std::string_view> note;
    chat::SidebarSection section = chat::SidebarSection::Starred;
    bool folded = false;
    bool operator==(const Shelf&) const = default;
  };
  struct Channel {
    // As the chat model keys it.
    std::string name;
    std::string label;
    std::optional<std::string> detail;
    std::uint64_t unread = 0;
    bool has_unread = false;
    bool snoozed = false;
    bool agent = false;
    bool present = true;
    bool dot = false;
    GroupMark group = GroupMark::None;
    std::uint8_t depth = 0;
    bool operator==(const Channel&) const = default;
  };
  struct Caption {
    std::string text;
    bool operator==(const Caption&) const = default;
  };
  struct Fold {
    std::string key;
    std::string label;
    std::uint64_t unread = 0;
    bool has_unread = false;
    bool open = false;
    std::uint8_t depth = 0;
    bool operator==(const Fold&) const = default;
  };
  std::variant<Shelf, Channel, Caption, Fold> value;
  bool operator==(const SidebarRow&) const = default;
};

using OpenGroups = std::set<std::string, std::less<>>;

// The rows, from the chat model's sidebar, the expanded groups and the
// conversations that could be opened (for the server's unjoined channels).
std::vector<SidebarRow> sidebar_rows(const chat::Chat& chat, const OpenGroups& open_groups,
                                     const std::vector<session::ConversationCandidate>& candidates);
std::vector<SidebarRow> sidebar_rows(const chat::Chat& chat, const OpenGroups& open_groups);
std::vector<SidebarRow> sidebar_rows(const chat::Chat& chat, const AppView& view);

// The names of the conversation rows, in order.
std::vector<std::string> row_names(const std::vector<SidebarRow>& rows);

// The open conversation's name folded for the rows' selection; none while
// the placeholder conversation is current.
std::optional<std::string> open_name(const chat::Chat& chat);

}  // namespace velk::desktop::view
