#pragma once

// One-line texts of timeline entries and agent events, and the labels shown
// for people, agents and services.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/conversation.hpp"
#include "velk/proto/event.hpp"
#include "velk/proto/message.hpp"

namespace velk::chat {

// Indexed by EventSummary::word.
inline constexpr std::string_view EVENT_WORDS[] = {"intent", "working", "commit", "push",
                                                   "post",   "file",    "query",  "answer"};

struct EventSummary {
  std::string text;
  std::vector<std::string> paths;
  std::uint8_t word = 0;

  [[nodiscard]] std::string_view word_text() const { return EVENT_WORDS[word]; }
  bool operator==(const EventSummary&) const = default;
};

// The one-line text of a message of any kind.
std::string line_text(const ChatMessage& message);
// The own text of Text, Action and Notice; line_text for the other kinds.
std::string event_line(const ChatMessage& message);
EventSummary event_summary(const proto::Event& event);
// "a and b are both changing" and so on.
std::string changing_line(std::span<const std::string> names);
// "nick/session", or the nick when the session is empty or the nick itself.
std::string agent_label(std::string_view nick, std::string_view session);
// "owner's agent" for a nick of the form owner-name, else the nick.
std::string owner_label(std::string_view nick);
// The label of a service nick's message; none for any other nick.
std::optional<std::string> service_label(std::string_view nick, const proto::Message* message);
// A guest's label, else the nick.
std::string person_label(std::string_view nick);
// "Today", "Yesterday" or "Tuesday 3 March 2026"; both dates are local.
std::string day_header(std::chrono::year_month_day day, std::chrono::year_month_day today);
// The first http(s) address of the text, without brackets or trailing
// punctuation; a view into the text.
std::optional<std::string_view> first_url(std::string_view text);

}  // namespace velk::chat
