#pragma once

// What a message row shows of its sender.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velk::chat {

struct SenderAvatar {
  // People and guests: the picture of this nick.
  struct Person {
    std::string nick;
    bool operator==(const Person&) const = default;
  };
  struct Agent {
    std::string owner;
    std::optional<std::string> tool;
    std::optional<std::string> session;
    float hue = 0;  // in [0, 1)
    bool operator==(const Agent&) const = default;
  };
  // The product's own service nicks.
  struct App {
    std::string shown;  // upper case
    std::string name;
    bool operator==(const App&) const = default;
  };
  std::variant<Person, Agent, App> value;
  bool operator==(const SenderAvatar&) const = default;
};

struct SenderLabel {
  std::string name;
  std::string title;
  std::optional<std::string> owner_line;
  SenderAvatar avatar;
  bool operator==(const SenderLabel&) const = default;
};

// None for the empty text, else a copy.
std::optional<std::string> non_empty_text(std::string_view text);

}  // namespace velk::chat
