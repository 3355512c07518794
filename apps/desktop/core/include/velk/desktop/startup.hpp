#pragma once

// What the client does before its first window: the log writer, the home
// directory, the settings, usage counts and the single-instance check.

#include <filesystem>
#include <future>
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

// The settings and, when loading them failed, the error with its causes.
struct LoadedSettings {
  DesktopSettings settings;
  std::optional<std::string> load_problem;
};

// A start that goes on to open its window. The settings load (with the
// keyring's answer) and the usage counts run on a thread of their own, so
// the window is built meanwhile; `settings` gives them when they are done.
struct Started {
  std::optional<instance::Listener> listener;
  std::future<LoadedSettings> settings;
};

struct StartupHandedOver {};
using Startup = std::variant<StartupHandedOver, Started>;

// The log writer on standard output, for the IRC client's lines too; a
// failure stops the process with "Unable to install global subscriber" and
// the cause.
void install_log_writer();

// USER, or empty when it is unset or not valid UTF-8.
std::string user_name_from_env();

// No shared configuration, desktop.toml's defaults, the home and the user.
DesktopSettings fallback_settings(const std::filesystem::path& home);

// The settings of `home` (the fallback ones when they can't be read), with
// usage set up and "app opened" counted.
LoadedSettings load_start_settings(const std::filesystem::path& home);

// Steps up to the single-instance check, with load_start_settings on a
// thread beside it. A hand-over waits for that thread, so it counts too, and
// has written its line to standard error; the caller then exits 0.
Startup start_up(const instance::Limits& limits = {});

}  // namespace velk::desktop
