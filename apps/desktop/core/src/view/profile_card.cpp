/*
 * Turns a person or session card into the values a profile card shows. The overload taking a chat
 * fetches the card first, then passes it to the other one, which maps the status to a word and a
 * colour.
 */
#include "velk/desktop/view/profile_card.hpp"

#include <variant>

#include "velk/chat/people.hpp"
#include "velk/desktop/view/labels.hpp"

namespace velk::desktop::view {

ProfileCard profile_card(const session::PersonCard& card, std::string_view nick) {
  using Card = session::PersonCard;
  const theme::Palette& p = theme::current();
  ProfileCard out;
  out.id = "profile:" + std::string(nick);
  out.name = one_line_label(card.title);
  chat::PresenceState presence;
  // Muted and the default presence stand for any status other than Here and Away.
  theme::Rgb colour = p.muted;
  if (std::holds_alternative<Card::Here>(card.status)) {
    presence.value = chat::PresenceState::Here{};
    colour = p.ok;
  } else if (const auto* away = std::get_if<Card::Away>(&card.status)) {
    // An empty away text becomes no text, so presence_word is not given a blank message.
    presence.value = chat::PresenceState::Away{away->text.empty() ? std::nullopt : std::optional(away->text)};
    colour = p.warning;
  }
  out.presence = chat::presence_word(presence);
  out.presence_color = theme::color(colour);
  out.line = card.agent_line;
  out.details = card.lines;
  out.groups = card.groups;
  return out;
}

// With a second name the card is about that one session, though the id still uses only the nick.
ProfileCard profile_card(const chat::Chat& chat, std::string_view nick, std::optional<std::string_view> second,
                         const proto::UtcTime& now) {
  return profile_card(second ? session::session_card(chat, nick, *second, now) : session::person_card(chat, nick, now),
                      nick);
}

}  // namespace velk::desktop::view
