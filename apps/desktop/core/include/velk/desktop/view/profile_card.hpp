#pragma once

// The profile card of one person: the title line with the presence word,
// the agent line, the detail lines and the titled groups.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/session/notices.hpp"
#include "velk/proto/time.hpp"
#include "velk/theme/colors.hpp"

namespace velk::desktop::view {

// The card's width whatever the name, in rem.
inline constexpr float PROFILE_CARD_REM = 18.75f;

struct ProfileCard {
  std::string id;  // "profile:{nick}"
  std::string name;
  // Empty when the presence is unknown.
  std::string presence;
  theme::Hsla presence_color;
  std::optional<std::string> line;
  std::vector<std::string> details;
  std::vector<session::PersonCard::Group> groups;
  bool operator==(const ProfileCard&) const = default;
};

ProfileCard profile_card(const session::PersonCard& card, std::string_view nick);
// With `second` (an agent's name) the session's card, else the person's.
ProfileCard profile_card(const chat::Chat& chat, std::string_view nick, std::optional<std::string_view> second,
                         const proto::UtcTime& now);

}  // namespace velk::desktop::view
