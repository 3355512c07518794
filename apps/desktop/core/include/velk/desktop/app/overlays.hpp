#pragma once

// The main window's transient overlays as plain state: what is open, for
// what, and where the pointer opened it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velk::desktop {

// A point in the window, in logical pixels.
struct WindowPoint {
  float x = 0;
  float y = 0;
  bool operator==(const WindowPoint&) const = default;
};

struct MessageMenu {
  std::size_t row = 0;
  WindowPoint at;
  bool operator==(const MessageMenu&) const = default;
};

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
