#pragma once

// The settings window's pages as plain values computed from the view: the
// Account, Messages, Notifications, Agents and Privacy columns, and the
// handler of the notification permission's button.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/desktop/settings/elements.hpp"
#include "velk/desktop/settings/settings_view.hpp"
#include "velk/theme/colors.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop::settings {

// ---- Account

enum class SignInShows { Asking, Code, Accounts, Invitation };

struct AccountPage {
  TextBox heading;  // "ACCOUNT"
  SignInShows shows = SignInShows::Invitation;
  // The asking, code or invitation note.
  std::optional<TextBox> note;
  theme::Element code;    // "signin:code", with Code
  theme::Element cancel;  // "signin:cancel", with Code
  std::vector<AccountRow> accounts;
  theme::Element start;                 // "signin:start", with the invitation
  std::string start_label;              // its label, before the theme's brackets
  std::optional<theme::Element> error;  // "signin:error", with Failed and no sign-in
  TextBox server_heading;               // "SERVER"
  Toggle tls;                           // "field:tls"
  TextBox you_heading;                  // "YOU"
  TextBox help;
};
AccountPage account_page(const SettingsView& view);

// ---- Profile

inline constexpr std::string_view PROFILE_SAVE_ID = "profile:save";
inline constexpr std::string_view JUST_HERE_ID = "profile:just-here";

enum class ProfileShows { NotSignedIn, Asking, Failed, Loaded };

struct ProfilePage {
  TextBox heading;  // "PROFILE"
  ProfileShows shows = ProfileShows::NotSignedIn;
  // The sign-in hint, the asking line, or the explanation once loaded.
  std::optional<TextBox> note;
  // "profile:error", its name the failure's message.
  std::optional<theme::Element> error;
  // Once loaded: the name input, "profile:save", the just-here switch with
  // several organisations, and "profile:said".
  std::shared_ptr<TextInput> name;
  theme::Element save;
  std::optional<Toggle> just_here;
  theme::Element said;
};
ProfilePage profile_page(const SettingsView& view);

// ---- Messages

inline constexpr std::string_view COMPACT_ID = "settings:compact";
inline constexpr std::string_view COMPACT_LABEL = "Compact: one line a message, as IRC shows them";

struct MessagesPage {
  TextBox heading;  // "MESSAGES"
  Toggle compact;
};
MessagesPage messages_page(const SettingsView& view);

// ---- Notifications

inline constexpr std::string_view NOTIFY_ASK_ID = "notify:ask";
inline constexpr std::string_view NOTIFY_SYSTEM_SETTINGS_ID = "notify:system-settings";

struct PermissionRow {
  theme::Element status;  // "notify:status", in "warning"
  // None for an unavailable permission.
  std::optional<theme::Element> button;
};

struct NotificationsPage {
  TextBox heading;  // "NOTIFICATIONS"
  std::vector<Toggle> switches;
  TextBox hint;
  // None while notifications are granted.
  std::optional<PermissionRow> permission;
};
NotificationsPage notifications_page(const SettingsView& view);
// The permission row for a permission byte; values above 3 read as
// undetermined.
std::optional<PermissionRow> permission_row(NotifyPermission permission);

// The permission row's button: "notify:ask" asks the main window to turn
// notifications on; the system-settings button has no address on this
// desktop, so it logs and opens nothing.
void click_permission_button(SettingsView& view, std::string_view id);

// ---- Agents

inline constexpr std::string_view QUERIES_ID = "settings:queries";
inline constexpr std::string_view ANYONE_WARNING_ID = "settings:anyone-warning";
inline constexpr std::string_view ALLOW_ANYONE_ID = "settings:allow-anyone";
inline constexpr std::string_view KEEP_QUERIES_ID = "settings:keep-queries";

struct AgentsPage {
  TextBox heading;  // "AGENTS"
  // "settings:queries", while asking or unanswered.
  std::optional<theme::Element> status;
  // Off, mine, anyone, once a mode is known.
  std::vector<Toggle> options;
  // "settings:anyone-warning" with its two buttons, while confirming.
  std::optional<theme::Element> warning;
  theme::Element allow;  // "settings:allow-anyone"
  theme::Element keep;   // "settings:keep-queries"
  std::vector<std::string> description;
  theme::Hsla description_color;
};
AgentsPage agents_page(const SettingsView& view);

// ---- Privacy

inline constexpr std::string_view TELEMETRY_ID = "settings:telemetry";
inline constexpr std::string_view TELEMETRY_LABEL = "Send anonymous usage counts";

struct PrivacyPage {
  TextBox heading;  // "ANALYTICS"
  Toggle telemetry;
  TextBox sentence;
};
PrivacyPage privacy_page(const SettingsView& view);

}  // namespace velk::desktop::settings
