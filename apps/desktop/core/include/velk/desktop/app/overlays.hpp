#pragma once

// The main window's transient overlays as plain state: what is open, for
// what, and where the pointer opened it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velk::desktop {

// A point in the window, in logical pixels.
struct WindowPoint {
  float x = 0;
  float y = 0;
  bool operator==(const WindowPoint&) const = default;
};

// The message menu names its message by conversation and id, so rows that
// shift under it (a history page, the cap, a folded run) cannot point it at
// another message.
struct MessageMenu {
  // The open conversation's name in ASCII lower case when it opened.
  std::string conversation;
  // The message's index there; none for a row without a message.
  std::optional<std::size_t> message;
  std::optional<std::string> msgid;
  WindowPoint at;
  bool operator==(const MessageMenu&) const = default;
};

struct MessageMenuAction {
  struct CopySelection {
    bool operator==(const CopySelection&) const = default;
  };
  struct Copy {
    std::string text;
    bool operator==(const Copy&) const = default;
  };
  struct React {
    std::string msgid;
    bool operator==(const React&) const = default;
  };
  struct Reply {
    std::string msgid;
    bool operator==(const Reply&) const = default;
  };
  struct Trim {
    std::string msgid;
    bool operator==(const Trim&) const = default;
  };
  struct MessagePrivately {
    std::string nick;
    bool operator==(const MessagePrivately&) const = default;
  };
  std::variant<CopySelection, Copy, React, Reply, Trim, MessagePrivately> value;
  bool operator==(const MessageMenuAction&) const = default;
};

// One entry of the message menu: its element id, its label, what it does.
struct MenuEntry {
  std::string_view id;
  std::string_view label;
  MessageMenuAction action;
  bool operator==(const MenuEntry&) const = default;
};

// The overlays that sit on a backdrop, in drawing order.
enum class Overlay : std::uint8_t { EmojiPicker, Switcher, Compose, Popover, Shortcuts, MessageMenu, SideMenu };

enum class PressButton : std::uint8_t { Left, Right, Other };

struct SideMenu {
  std::string name;
  WindowPoint at;
  bool operator==(const SideMenu&) const = default;
};

struct PersonPopover {
  std::string nick;
  std::optional<std::string> detail;
  WindowPoint at;
  bool operator==(const PersonPopover&) const = default;
};

struct GuestPrompt {
  enum class Kind : std::uint8_t { Assign, Kick, Ban };
  std::string nick;
  Kind kind = Kind::Assign;
  bool operator==(const GuestPrompt&) const = default;
};

// Which step of Escape acted, in the order they are tried.
enum class EscapeStep : std::uint8_t {
  HoveredPerson,
  MessageMenu,
  SideMenu,
  Shortcuts,
  Compose,
  Popover,
  ReplyTarget,
  MarkRead,
};

}  // namespace velk::desktop
