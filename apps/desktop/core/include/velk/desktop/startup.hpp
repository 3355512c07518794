#pragma once

// What the client does before its first window: the log writer, the home
// directory, the settings, usage counts and the single-instance check.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "velk/desktop/instance.hpp"
#include "velk/desktop/settings.hpp"

namespace velk::desktop {

inline constexpr std::string_view DEFAULT_LOG_FILTER = "velk_desktop=info,velk_desktop_core=info";
inline constexpr std::string_view HANDED_OVER_LINE = "velk-desktop: already running; brought it to the front\n";

// What launch works from.
struct LaunchInputs {
  DesktopSettings settings;
  // The settings' load error with its causes, when loading failed.
  std::optional<std::string> load_problem;
  // None when the single-instance check failed.
  std::optional<instance::Listener> listener;
};

struct StartupHandedOver {};
using Startup = std::variant<StartupHandedOver, LaunchInputs>;

// The log writer on standard output, for the IRC client's lines too; a
// failure stops the process with "Unable to install global subscriber" and
// the cause.
void install_log_writer();

// USER, or empty when it is unset or not valid UTF-8.
std::string user_name_from_env();

// No shared configuration, desktop.toml's defaults, the home and the user.
DesktopSettings fallback_settings(const std::filesystem::path& home);

// Steps up to the single-instance check. A hand-over has written its line to
// standard error; the caller then exits 0.
Startup start_up(const instance::Limits& limits = {});

}  // namespace velk::desktop
