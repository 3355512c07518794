/*
 * Computes what the window's frame shows: panel widths, the status row, the logging notice and the
 * update banner. For the status row, status_inputs gathers plain values from the view, link_state
 * reduces the connection to one of three states, and status_row turns those values into text, a
 * dot colour and two buttons. Only the gathering step takes the connection's lock.
 */
#include "velk/desktop/view/frame.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/state.hpp"
#include "velk/desktop/view/labels.hpp"

namespace velk::desktop::view {

namespace {

// The caption may be a bare glyph, as for the new-message button, so the accessible label carries
// the name in words.
theme::Element status_button(std::string id, std::string name, std::string caption, float size) {
  theme::Element e;
  e.id = std::move(id);
  e.role = theme::Role::Button;
  e.accessible_label = std::move(name);
  e.caption = std::move(caption);
  e.cursor = theme::Cursor::PointingHand;
  e.text_size_rem = size;
  e.text_color = theme::muted();
  return theme::hover_text(std::move(e));
}

}  // namespace

// A window exactly WIDE_FROM_PX wide counts as wide.
bool is_narrow(float window_width) { return window_width < WIDE_FROM_PX; }

float sidebar_width_rem(float window_width) { return is_narrow(window_width) ? 11.875f : 14.375f; }

// A stored width wins at any window size and is returned as it is, without the clamp that
// details_drag_width applies.
float details_width_px(std::optional<float> stored, float window_width) {
  if (stored) return *stored;
  return is_narrow(window_width) ? 220.0f : 280.0f;
}

// The panel's width is the distance from `x` to the right edge: in a 1000 px window, 700 asks for
// 300 before the limits apply.
float details_drag_width(float window_width, float x) {
  return std::clamp(window_width - x, MIN_DETAILS_WIDTH, MAX_DETAILS_WIDTH);
}

std::string server_label(const DesktopSettings& settings) {
  if (settings.identity.server) return settings.identity.server->host;
  if (settings.settings) return settings.settings->server.host;
  return {};
}

// Registration is tested first, so it wins even without a connection. A lost link is offline even
// while a connection exists.
LinkState link_state(const chat::Chat& chat, bool has_connection) {
  if (chat.connection.is_registered()) return LinkState::Registered;
  if (std::holds_alternative<chat::Link::Lost>(chat.status.link.value) || !has_connection) return LinkState::Offline;
  return LinkState::Connecting;
}

StatusView status_row(LinkState state, std::string_view own_nick, const std::optional<std::string>& connection_line,
                      std::string_view server_label) {
  const theme::Palette& p = theme::current();
  StatusView v;
  v.box.id = "status";
  v.box.role = theme::Role::Status;
  switch (state) {
    case LinkState::Registered:
      v.dot = theme::color(p.ok);
      v.text = fmt::format("{} on {}", one_line_label(own_nick), one_line_label(server_label));
      v.one_line = true;
      break;
    case LinkState::Connecting:
      v.dot = theme::color(p.warning);
      v.text = connection_line ? *connection_line : "offline";
      break;
    case LinkState::Offline:
      // The same state covers two cases: with a line to show the dot takes the error colour,
      // without one the quieter rule colour.
      v.dot = theme::color(connection_line ? p.error : p.rule);
      v.text = connection_line ? *connection_line : "no server yet";
      break;
  }
  v.box.accessible_label = v.text;
  v.new_message = status_button("new-message", "New message", "\u270E", 0.875f);
  v.open_settings = status_button("open-settings", "Settings", "[ settings ]", 0.75f);
  return v;
}

StatusInputs status_inputs(const AppView& view, std::chrono::sys_time<std::chrono::nanoseconds> now) {
  std::optional<std::string> line;
  if (const std::optional<ConnectionHandle>& c = view.connection(); c && c->shared) {
    // The lock ends with this block. The line is held in a local, so the rest runs without the
    // mutex.
    std::lock_guard lock(c->shared->mutex);
    line = c->shared->value.describe_with_retry(now);
  }
  const LinkState state = link_state(view.chat, line.has_value());
  return {state, view.chat.nick, std::move(line), server_label(view.settings)};
}

StatusView status_row(const StatusInputs& in) {
  return status_row(in.state, in.own_nick, in.connection_line, in.server_label);
}

StatusView status_row(const AppView& view, std::chrono::sys_time<std::chrono::nanoseconds> now) {
  return status_row(status_inputs(view, now));
}

// No notice is due for `none`, nor for a value outside the enumerators.
std::optional<std::string_view> logging_notice(proto::DebugLogging logging) {
  switch (logging) {
    case proto::DebugLogging::channel:
      return "channel messages are logged for the owners";
    case proto::DebugLogging::everywhere:
      return "all messages are logged for the owners, direct ones too";
    case proto::DebugLogging::none:
      break;
  }
  return std::nullopt;
}

UpdateBanner update_banner(const proto::Release& release, bool appimage) {
  UpdateBanner b;
  // Reduced to one line once, then used in both the text and the link's label.
  const std::string version = one_line_label(release.version);
  b.text = fmt::format("velk {} is out", version);
  b.link.id = "download-update";
  b.link.role = theme::Role::Link;
  b.link.accessible_label = fmt::format("Download velk {}", version);
  b.link.caption = "[ Download ]";
  b.link.cursor = theme::Cursor::PointingHand;
  b.link.text_color = theme::color(theme::current().signal);
  b.link = theme::hover_text(std::move(b.link));
  b.address = appimage ? release.appimage.url : release.tarball.url;
  return b;
}

}  // namespace velk::desktop::view
