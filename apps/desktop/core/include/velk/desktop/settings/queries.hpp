#pragma once

// The agents' query rule in the settings window: the log target of the
// daemon's failed answers. The state and its operations are SettingsView's.

#include <string_view>

namespace velk::desktop::settings {

inline constexpr std::string_view SETTINGS_TARGET = "velk_desktop::settings";

}  // namespace velk::desktop::settings
