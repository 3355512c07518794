#pragma once

// The application's own key bindings and the shortcuts table the shortcuts
// sheet lists.

#include <array>
#include <string_view>

#include "velk/desktop/keys/keymap.hpp"

namespace velk::desktop::keys {

// The escape keys of the settings window and the emoji picker, each added
// on its own after the text field's bindings.
inline constexpr KeyBinding SETTINGS_ESCAPE{"escape", Action::SettingsCancel, "Settings"};
inline constexpr KeyBinding EMOJI_PICKER_ESCAPE{"escape", Action::EmojiPickerDismiss, "EmojiPicker"};

// The sixteen window shortcuts, valid anywhere in the window.
inline constexpr std::array<KeyBinding, 16> WINDOW_BINDINGS{{
    {"ctrl-n", Action::NewMessage},
    {"ctrl-k", Action::JumpTo},
    {"alt-up", Action::PreviousChannel},
    {"alt-down", Action::NextChannel},
    {"alt-shift-up", Action::PreviousUnread},
    {"alt-shift-down", Action::NextUnread},
    {"escape", Action::MarkRead},
    {"shift-escape", Action::MarkAllRead},
    {"ctrl-shift-i", Action::ToggleDetails},
    {"ctrl-/", Action::ShowShortcuts},
    {"ctrl-,", Action::OpenSettings},
    {"ctrl-w", Action::CloseWindow},
    {"ctrl-m", Action::Minimize},
    {"ctrl-h", Action::Hide},
    {"ctrl-alt-h", Action::HideOthers},
    {"ctrl-q", Action::Quit},
}};

// Copy outside text fields: the window copies the selected message text.
inline constexpr KeyBinding WINDOW_COPY{"ctrl-c", Action::TextInputCopy};

struct Shortcut {
  std::string_view keystroke;
  std::string_view description;
};

inline constexpr std::string_view SHORTCUTS_TITLE = "Keyboard shortcuts";

// Row for row the keystrokes of WINDOW_BINDINGS.
inline constexpr std::array<Shortcut, 16> SHORTCUTS{{
    {"ctrl-n", "New message"},
    {"ctrl-k", "Jump to a conversation"},
    {"alt-up", "Previous conversation"},
    {"alt-down", "Next conversation"},
    {"alt-shift-up", "Previous unread conversation"},
    {"alt-shift-down", "Next unread conversation"},
    {"escape", "Mark this conversation read"},
    {"shift-escape", "Mark everything read"},
    {"ctrl-shift-i", "Show or hide details"},
    {"ctrl-/", "Keyboard shortcuts"},
    {"ctrl-,", "Settings"},
    {"ctrl-w", "Close the window"},
    {"ctrl-m", "Minimize"},
    {"ctrl-h", "Hide velk"},
    {"ctrl-alt-h", "Hide others"},
    {"ctrl-q", "Quit velk"},
}};

inline constexpr std::string_view SHORTCUTS_FOOTNOTE =
    "In the message field, Enter sends and Shift+Enter starts a new line.";

// The window shortcuts, then the copy key outside fields.
proto::Status bind_window_keys(Keymap& keymap);

}  // namespace velk::desktop::keys
