#pragma once

// What the window's frame shows around its panes: the status row, the
// logging notice, the update banner, and the widths of the sidebar column
// and the details panel.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velk/chat/chat.hpp"
#include "velk/desktop/settings.hpp"
#include "velk/proto/release.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop {
class AppView;
}

namespace velk::desktop::view {

// Below this logical width the window is narrow.
inline constexpr float WIDE_FROM_PX = 1000.0f;

bool is_narrow(float window_width);
// 11.875 rem narrow, 14.375 wide.
float sidebar_width_rem(float window_width);
// The stored width as stored, else 280 px wide or 220 px narrow.
float details_width_px(std::optional<float> stored, float window_width);
// The width a drag of the details edge to `x` gives, kept to 200–560 px.
float details_drag_width(float window_width, float x);

struct StatusView {
  theme::Element box;  // "status", role status
  theme::Hsla dot;
  std::string text;
  // Registered: one line cut with "…"; every other state wraps.
  bool one_line = false;
  theme::Element new_message;    // "new-message"
  theme::Element open_settings;  // "open-settings"
  bool operator==(const StatusView&) const = default;
};

// The host of desktop.toml's server, else config.toml's, else empty.
std::string server_label(const DesktopSettings& settings);

enum class LinkState : std::uint8_t { Connecting, Registered, Offline };

// Registered; offline after a loss; connecting while a connection works
// towards registration. A model that never connected, without a
// connection, counts as offline.
LinkState link_state(const chat::Chat& chat, bool has_connection);

// `connection_line` is the network thread's status with its retry, present
// while there is a connection.
StatusView status_row(LinkState state, std::string_view own_nick, const std::optional<std::string>& connection_line,
                      std::string_view server_label);
StatusView status_row(const AppView& view, std::chrono::sys_time<std::chrono::nanoseconds> now);

// What the status row is built from, read from the window's state.
struct StatusInputs {
  LinkState state = LinkState::Offline;
  std::string own_nick;
  std::optional<std::string> connection_line;
  std::string server_label;
  bool operator==(const StatusInputs&) const = default;
};
StatusInputs status_inputs(const AppView& view, std::chrono::sys_time<std::chrono::nanoseconds> now);
StatusView status_row(const StatusInputs& in);

// The logging notice's text; none when nothing is logged.
std::optional<std::string_view> logging_notice(proto::DebugLogging logging);

struct UpdateBanner {
  std::string text;        // "velk {} is out"
  theme::Element link;     // "download-update"
  std::string address;     // what the link opens
  bool operator==(const UpdateBanner&) const = default;
};

// The AppImage's address when running as one, else the tarball's.
UpdateBanner update_banner(const proto::Release& release, bool appimage);

}  // namespace velk::desktop::view
