#pragma once

// The person card's target while the pointer rests on a person, and the
// person behind an agent's nick.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/chat/chat.hpp"

namespace velk::desktop {
class AppView;
class Clock;
}  // namespace velk::desktop

namespace velk::desktop::view {

// The nick and the conversation it was shown in.
using PersonTarget = std::pair<std::string, std::optional<std::string>>;
using WhoisTimes = std::map<std::string, std::chrono::steady_clock::time_point>;

// A WHOIS for one exact nick goes out at most this often.
inline constexpr std::chrono::seconds WHOIS_EVERY{60};

// Enter (`hovered`) sets the target and gives the WHOIS lines to send, at
// most one per nick a minute (the time is kept even when there is nothing
// to send); leave clears only a target equal byte for byte.
std::vector<irc::Line> hover_person(std::optional<PersonTarget>& target, WhoisTimes& times, const chat::Chat& chat,
                                    std::chrono::steady_clock::time_point now, std::string_view nick,
                                    std::optional<std::string_view> second, bool hovered);
// The same on the window's state, sending what it gives.
void hover_person(AppView& view, Clock& clock, std::string_view nick, std::optional<std::string_view> second,
                  bool hovered);

struct OwnerName {
  std::string display_name;
  std::string owner;
  bool operator==(const OwnerName&) const = default;
};

// An agent's nick shows its owner; any other nick itself.
OwnerName owner_display_name(const chat::Chat& chat, std::string_view nick);

}  // namespace velk::desktop::view
