#pragma once

// A person's round avatar: their picture once it has arrived, else a
// coloured circle with their initials. Looking one up asks once for the
// picture while the window has a media client.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velk/desktop/app/ports.hpp"
#include "velk/theme/colors.hpp"

namespace velk::desktop {
class AppView;
}  // namespace velk::desktop

namespace velk::desktop::view {

struct AvatarLook {
  enum class Shows : std::uint8_t { Initials, Still, Animated, Rested };

  std::string key;
  // The circle's side, size / 16.
  float side_rem = 0;
  Shows shows = Shows::Initials;
  // The initials circle: the owner's hue, `ground` 700 text of size × 0.4.
  std::string initials;
  theme::Hsla background;
  theme::Hsla text_color;
  std::uint16_t font_weight = 700;
  float text_rem = 0;
  // Still: the picture; Animated: the frames; Rested: the first frame.
  SharedImage image;
  bool operator==(const AvatarLook&) const = default;
};

// `address`: the avatar address the caller knows, else the chat model's.
AvatarLook avatar(AppView& view, std::string_view nick, std::optional<std::string> address, float size);

}  // namespace velk::desktop::view
