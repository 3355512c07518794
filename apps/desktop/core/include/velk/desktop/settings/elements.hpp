#pragma once

// What the settings window draws, as plain values computed from the view:
// the frame's texts and switches, and the controls its pages are made of.
// Colours come from the palette of the current appearance at each call.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/desktop/settings/settings_view.hpp"
#include "velk/theme/colors.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop::settings {

inline constexpr std::string_view BACKDROP_ID = "settings-backdrop";
inline constexpr std::string_view PANEL_ID = "settings";
inline constexpr std::string_view PANEL_NAME = "Settings";
inline constexpr std::string_view KEY_CONTEXT = "Settings";
inline constexpr std::string_view TITLE = "Settings";
inline constexpr std::string_view SOURCE_ID = "settings:source";
inline constexpr std::string_view PAGES_ID = "settings:pages";
inline constexpr std::string_view SECTIONS_ID = "settings-sections";
inline constexpr std::string_view ERROR_ID = "settings:error";
inline constexpr std::string_view CANCEL_ID = "settings:cancel";
inline constexpr std::string_view SAVE_ID = "settings:save";
inline constexpr std::string_view TLS_ID = "field:tls";
inline constexpr std::string_view TLS_LABEL = "Use TLS";

// The home as shown: "~" for a non-empty `home_env` that the home lies in
// or equals (component by component), else the whole path.
std::string display_home(const std::filesystem::path& home, const char* home_env);

// The line under the title: where the server comes from.
std::string source_text(const DesktopSettings& settings, std::string_view shown_home);
// "Saved in {}/desktop.toml".
std::string footer_text(std::string_view shown_home);

// "[x]" in "signal" or "[ ]" in "muted", then the label in the surrounding
// colour; a check box named by its label.
struct Toggle {
  std::string id;
  std::string label;
  bool on = false;
  std::string mark;
  theme::Hsla mark_color;
  float gap_rem = 0.5f;
  theme::Edges padding_rem{.top = 0.1875f, .right = 0, .bottom = 0.1875f, .left = 0};
  theme::Cursor cursor = theme::Cursor::PointingHand;
};
Toggle toggle(std::string id, std::string_view label, bool on);

// "settings:queries-{off|mine|anyone}", on for the current mode.
Toggle query_mode_option(std::optional<QueryMode> current, QueryMode choice);
std::string_view query_mode_label(QueryMode mode);

// The five notification switches: key and label, in drawing order.
struct NotifySwitchSpec {
  std::string_view key;
  std::string_view label;
};
inline constexpr NotifySwitchSpec NOTIFY_SWITCHES[] = {
    {"mentions", "Mentions of your nick"},
    {"direct", "Direct messages"},
    {"overlaps", "Someone changing files you're changing"},
    {"pushes", "Pushes in watched channels"},
    {"messages", "Every message in watched channels"},
};
// "notify:{key}"; none for a key that names no switch.
std::optional<Toggle> notify_switch(const PrefSwitches& prefs, std::string_view key);
bool* pref_switch(PrefSwitches& prefs, std::string_view key);

// One entry of the page list, a list item.
struct PageEntry {
  std::string id;
  std::string label;
  SettingsPage page = SettingsPage::Account;
  bool current = false;
  std::optional<theme::Hsla> background;
  std::uint16_t font_weight = 400;
  theme::HoverStyle hover;
  float radius_rem = 0.25f;
  theme::Edges padding_rem{.top = 0.3125f, .right = 0.625f, .bottom = 0.3125f, .left = 0.625f};
};
PageEntry page_entry(SettingsPage page, SettingsPage current);

// One signed-in organisation with its "Sign out" button.
struct AccountRow {
  std::string id;
  std::string organisation;
  std::string line;
  std::optional<std::string> note;
  theme::Element sign_out;
};
AccountRow account_row(const SignIn& signin);
inline constexpr std::string_view NO_ACCOUNTS_NOTE = "This server has no accounts yet, so you join it by name.";

struct TextBox {
  std::string text;
  float text_size_rem = 0;
  std::uint16_t font_weight = 400;
  theme::Hsla color;
  theme::Edges padding_rem;
};
TextBox section_heading(std::string_view text);
TextBox note(std::string text);

// A labelled input of the server form; empty for a key no field has.
struct FormField {
  bool empty = true;
  std::string label;
  theme::Hsla label_color;
  bool at_fault = false;
  std::shared_ptr<TextInput> input;
};
FormField form_field(const SettingsView& view, std::string_view key);

// One box per line; a "\r" before a "\n" goes with it; a final "\n" starts
// no line.
std::vector<std::string> description_lines(std::string_view text);

// The frame: everything outside the page columns.
struct Frame {
  std::string source;
  std::string footer;
  bool cancel = false;
  std::optional<std::string> error;
  std::vector<PageEntry> pages;
  theme::Element cancel_button;
  theme::Element save_button;
};
Frame frame(const SettingsView& view, const char* home_env);

}  // namespace velk::desktop::settings
