#pragma once

// How a message row names its sender: the coloured name, the kind pill,
// the clickable sender line, the plain name of action rows and the
// sending client's note.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velk/chat/chat.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop::view {

// hsla(name_hue(name), 0.55, 0.70 dark or 0.36 light, 1).
theme::Hsla name_color(std::string_view name);

// The small tinted label ("GUEST", "APP").
theme::Element pill(std::string text);

struct NameWithPill {
  theme::Element name;
  theme::Element pill;
  bool operator==(const NameWithPill&) const = default;
};

// The name bold in its own colour, then the pill of `label`.
NameWithPill name_with_pill(std::string name, std::string label);

// The agent name of an agent message when it is set, differs from the
// sender nick and the sender is not one of the product's own nicks.
std::optional<std::string> second_name(const chat::ChatMessage& message);

struct SenderLine {
  // "sender:{nick}"; a press opens the popover, hover the person card.
  std::string id;
  std::string nick;
  std::optional<std::string> second;
  // "agent:{}", "guest:{}", "name:{}", or no id for the service.
  theme::Element name;
  // An agent's detail, 0.75 rem in muted.
  std::optional<theme::Element> detail;
  // "GUEST" or "APP".
  std::optional<theme::Element> pill;
  bool operator==(const SenderLine&) const = default;
};

SenderLine sender_line(const chat::Chat& chat, const chat::ChatMessage& message, const chat::SenderLabel& label);

struct NameLabel {
  theme::Element name;
  // " · {second}" in muted at 400.
  std::optional<theme::Element> second;
  bool operator==(const NameLabel&) const = default;
};

// Without a pair the name in its own colour; with (first, second) both,
// in the colour of `first`.
NameLabel name_label(std::string name, const std::optional<std::pair<std::string, std::string>>& owner);

struct SentFrom {
  theme::Element box;  // "sent-from:{row}", "· {short}"
  std::string tooltip;  // "Sent from {client}"
  bool operator==(const SentFrom&) const = default;
};

// The client cut after 24 characters with "…".
SentFrom sent_from_footer(std::size_t row, std::string_view client);

}  // namespace velk::desktop::view
