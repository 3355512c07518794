#pragma once

// The client's actions: unit commands that keys, menu items and views
// trigger, each known by a namespaced name ("velk::JumpTo").

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "velk/proto/json.hpp"

namespace velk::desktop::keys {

// Fifty actions in six namespaces. Values of `velk` carry no prefix; the
// others carry their namespace (TextInputCopy is "text_input::Copy").
enum class Action : std::uint8_t {
  // velk
  NewMessage,
  JumpTo,
  PreviousChannel,
  NextChannel,
  PreviousUnread,
  NextUnread,
  MarkRead,
  MarkAllRead,
  ToggleDetails,
  ShowShortcuts,
  OpenSettings,
  CloseWindow,
  Minimize,
  Zoom,
  About,
  Hide,
  HideOthers,
  ShowAll,
  CheckForUpdates,
  Quit,
  // text_input
  TextInputLeft,
  TextInputRight,
  TextInputWordLeft,
  TextInputWordRight,
  TextInputSelectLeft,
  TextInputSelectRight,
  TextInputSelectAll,
  TextInputHome,
  TextInputEnd,
  TextInputBackspace,
  TextInputBackspaceWord,
  TextInputBackspaceLine,
  TextInputDelete,
  TextInputCopy,
  TextInputCut,
  TextInputPaste,
  TextInputSubmit,
  TextInputNewLine,
  TextInputOlder,
  TextInputNewer,
  TextInputNext,
  TextInputPrevious,
  // switcher, compose, emoji_picker, settings
  SwitcherDismiss,
  SwitcherUp,
  SwitcherDown,
  ComposeDismiss,
  ComposeUp,
  ComposeDown,
  EmojiPickerDismiss,
  SettingsCancel,
};

inline constexpr std::size_t ACTION_COUNT = static_cast<std::size_t>(Action::SettingsCancel) + 1;

// Full names, indexed by the enum.
inline constexpr std::array<std::string_view, ACTION_COUNT> ACTION_NAMES{
    "velk::NewMessage",
    "velk::JumpTo",
    "velk::PreviousChannel",
    "velk::NextChannel",
    "velk::PreviousUnread",
    "velk::NextUnread",
    "velk::MarkRead",
    "velk::MarkAllRead",
    "velk::ToggleDetails",
    "velk::ShowShortcuts",
    "velk::OpenSettings",
    "velk::CloseWindow",
    "velk::Minimize",
    "velk::Zoom",
    "velk::About",
    "velk::Hide",
    "velk::HideOthers",
    "velk::ShowAll",
    "velk::CheckForUpdates",
    "velk::Quit",
    "text_input::Left",
    "text_input::Right",
    "text_input::WordLeft",
    "text_input::WordRight",
    "text_input::SelectLeft",
    "text_input::SelectRight",
    "text_input::SelectAll",
    "text_input::Home",
    "text_input::End",
    "text_input::Backspace",
    "text_input::BackspaceWord",
    "text_input::BackspaceLine",
    "text_input::Delete",
    "text_input::Copy",
    "text_input::Cut",
    "text_input::Paste",
    "text_input::Submit",
    "text_input::NewLine",
    "text_input::Older",
    "text_input::Newer",
    "text_input::Next",
    "text_input::Previous",
    "switcher::Dismiss",
    "switcher::Up",
    "switcher::Down",
    "compose::Dismiss",
    "compose::Up",
    "compose::Down",
    "emoji_picker::Dismiss",
    "settings::Cancel",
};

constexpr std::string_view action_name(Action a) { return ACTION_NAMES[static_cast<std::size_t>(a)]; }

// None for a name no action has.
std::optional<Action> action_from_name(std::string_view name);

// Builds the named action; the value is ignored. None only for an unknown
// name.
std::optional<Action> build_action(std::string_view name, const proto::json::Value& value);

}  // namespace velk::desktop::keys
