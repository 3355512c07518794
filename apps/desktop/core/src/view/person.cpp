/*
 * Follows which person the pointer is on and limits how often the server is asked about them. The
 * first overload updates the target and the times and returns the lines to send; the AppView
 * overload supplies that state and the clock, then sends.
 */
#include "velk/desktop/view/person.hpp"

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/session/session.hpp"

namespace velk::desktop::view {

std::vector<irc::Line> hover_person(std::optional<PersonTarget>& target, WhoisTimes& times, const chat::Chat& chat,
                                    std::chrono::steady_clock::time_point now, std::string_view nick,
                                    std::optional<std::string_view> second, bool hovered) {
  if (!hovered) {
    // Leave and enter may arrive in either order. If the pointer is already on someone else, a
    // late leave must not clear the new target.
    if (target && target->first == nick && target->second == second) target.reset();
    return {};
  }
  target = PersonTarget{std::string(nick), second ? std::optional<std::string>(*second) : std::nullopt};
  // Times are kept by nick alone, so two sessions of one nick share a limit. The card's target is
  // set even when no request goes out.
  auto [it, fresh] = times.try_emplace(std::string(nick), now);
  if (!fresh) {
    if (now - it->second < WHOIS_EVERY) return {};
    it->second = now;
  }
  return chat::whois_line(chat.connection, nick);
}

void hover_person(AppView& view, Clock& clock, std::string_view nick, std::optional<std::string_view> second,
                  bool hovered) {
  std::vector<irc::Line> lines =
      hover_person(view.person_card, view.whois_times, view.chat, clock.now(), nick, second, hovered);
  if (!lines.empty()) view.send(lines);
}

OwnerName owner_display_name(const chat::Chat& chat, std::string_view nick) {
  std::optional<chat::AgentPart> agent = session::agent_owner_name(chat, nick);
  std::string owner = agent ? std::move(agent->owner) : std::string(nick);
  // Braced values are evaluated left to right, so the display name is read before owner is moved.
  // Swapping the two would look up an emptied string.
  return {chat.display_name(owner), std::move(owner)};
}

}  // namespace velk::desktop::view
