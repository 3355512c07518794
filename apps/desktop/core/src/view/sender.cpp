/*
 * Builds the name parts of a message: the coloured sender, an optional pill or detail, and the
 * note on the sending client. sender_line chooses by the kind of avatar in the label, and the
 * smaller functions give each kind its look. Colours come from the name through name_color, so
 * whoever is passed in as the name decides the colour.
 */
#include "velk/desktop/view/sender.hpp"

#include <fmt/format.h>

#include <variant>

#include "velk/chat/rich/names.hpp"
#include "velk/desktop/view/person.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"
#include "velk/theme/colors.hpp"

#include "boxes.hpp"

namespace velk::desktop::view {

namespace {

// Counted in Unicode scalars, not bytes.
constexpr std::size_t SENT_FROM_CHARS = 24;

using detail::text_box;

theme::Element bold_name(std::string id, std::string text, theme::Hsla color) {
  theme::Element e = text_box(std::move(text));
  e.id = std::move(id);
  e.font_weight = 700;
  e.text_color = color;
  return e;
}

}  // namespace

// Only the hue depends on the name. The lightness is fixed per theme, higher on dark and lower on
// light, to keep names readable.
theme::Hsla name_color(std::string_view name) {
  return theme::Hsla{chat::name_hue(name), 0.55f, theme::DARK ? 0.70f : 0.36f, 1.0f};
}

theme::Element pill(std::string text) {
  theme::Element e = text_box(std::move(text));
  e.padding_rem = {.top = 0, .right = 0.25f, .bottom = 0, .left = 0.25f};
  e.background = theme::with_opacity(theme::muted(), 0.2f);
  e.text_color = theme::muted();
  e.text_size_rem = 0.5625f;
  e.font_weight = 700;
  return e;
}

NameWithPill name_with_pill(std::string name, std::string label) {
  // Taken before the name is moved into the element below.
  const theme::Hsla color = name_color(name);
  return {bold_name({}, std::move(name), color), pill(std::move(label))};
}

// Gives the agent's session only when it adds something: an empty session, one equal to the
// sender, or a sender that is an app gives nothing.
std::optional<std::string> second_name(const chat::ChatMessage& message) {
  const proto::Message* agent = message.kind.agent();
  if (!agent || agent->session.empty() || agent->session == message.sender) return std::nullopt;
  if (irc::nick_kind(message.sender) == irc::NickKind::App) return std::nullopt;
  return agent->session;
}

// Sets name for every kind of avatar, while detail and pill appear only for some.
SenderLine sender_line(const chat::Chat& chat, const chat::ChatMessage& message, const chat::SenderLabel& label) {
  SenderLine line;
  line.id = "sender:" + message.sender;
  line.nick = message.sender;
  line.second = second_name(message);
  std::visit(
      [&](const auto& kind) {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, chat::SenderAvatar::Agent>) {
          // The session, when there is one, identifies the agent in the id; the shown text still
          // comes from the label.
          const std::string& who = kind.session ? *kind.session : message.sender;
          line.name = bold_name("agent:" + who, label.name, theme::color(theme::current().text));
          if (label.owner_line) {
            theme::Element detail = text_box(*label.owner_line);
            detail.text_size_rem = 0.75f;
            detail.text_color = theme::muted();
            line.detail = std::move(detail);
          }
        } else if constexpr (std::is_same_v<T, chat::SenderAvatar::Person>) {
          if (chat.person_kind(kind.nick) == irc::NickKind::Guest) {
            NameWithPill named = name_with_pill(label.name, "GUEST");
            line.name = std::move(named.name);
            line.name.id = "guest:" + kind.nick;
            line.pill = std::move(named.pill);
          } else {
            // Coloured by the owner, so a person and a nick that belongs to them share one colour.
            std::string owner = owner_display_name(chat, kind.nick).owner;
            const theme::Hsla color = name_color(owner);
            line.name = bold_name("name:" + owner, label.name, color);
          }
        } else {
          NameWithPill named = name_with_pill(label.name, "APP");
          line.name = std::move(named.name);
          line.pill = std::move(named.pill);
        }
      },
      label.avatar.value);
  return line;
}

// With an owner the pair holds the owner's name first and the agent's second. The name argument is
// then unused, and the colour is the owner's.
NameLabel name_label(std::string name, const std::optional<std::pair<std::string, std::string>>& owner) {
  if (!owner) {
    const theme::Hsla color = name_color(name);
    return {bold_name({}, std::move(name), color), std::nullopt};
  }
  theme::Element second = text_box(std::string(" · ").append(owner->second));
  second.text_color = theme::muted();
  second.font_weight = 400;
  return {bold_name({}, owner->first, name_color(owner->first)), std::move(second)};
}

// A client name of 30 ASCII letters shows its first 24 and "…", while the tooltip keeps it whole.
SentFrom sent_from_footer(std::size_t row, std::string_view client) {
  std::size_t pos = 0;
  std::size_t count = 0;
  // next_scalar moves pos past a whole character, so the cut never falls inside a multi-byte one.
  for (; pos < client.size() && count < SENT_FROM_CHARS; ++count) (void)proto::unicode::next_scalar(client, pos);
  const bool longer = pos < client.size();
  theme::Element box = text_box(fmt::format("· {}{}", client.substr(0, pos), longer ? "…" : ""));
  box.id = fmt::format("sent-from:{}", row);
  box.text_size_rem = 0.6875f;
  box.text_color = theme::muted();
  return {std::move(box), fmt::format("Sent from {}", client)};
}

}  // namespace velk::desktop::view
