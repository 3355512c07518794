#pragma once

// What the details panel draws for the open conversation: the agent box,
// the people with their machines and sessions, and "Changing now" with its
// overlap and intent rows. Colours come from the current palette when
// built; time texts from the `now` handed in.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/time/labels.hpp"
#include "velk/desktop/view/intents.hpp"
#include "velk/desktop/view/sender.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop {
class AppView;
}

namespace velk::desktop::view {

using ExpandedKeys = std::set<std::string, std::less<>>;

inline constexpr std::string_view CHANGING_NOW_KEY = "changing-now";

struct AgentBox {
  std::string id;  // "details:agent"
  theme::Element caption;  // "AGENT"
  std::string name;
  std::string on;  // "on {machine}"
  std::optional<std::string> taking_on;
  std::optional<std::string> last_active;
  bool operator==(const AgentBox&) const = default;
};

struct SessionRow {
  // "session:{conversation}", button "Message {agent}", tint hover.
  theme::Element box;
  std::string conversation;
  // The hover's target: the machine's nick and the session, which the
  // session's card is kept to.
  std::string machine;
  std::string session;
  // The agent's name as shown.
  std::string agent;
  std::optional<std::string> detail;
  bool operator==(const SessionRow&) const = default;
};

struct MachineBlock {
  std::string caption;
  std::vector<SessionRow> sessions;
  bool operator==(const MachineBlock&) const = default;
};

struct PersonRow {
  std::string id;  // "person:{nick}"
  std::string nick;
  // "person-open:{nick}": a button with "▾"/"▸" when the person has
  // machines, else a blank slot (role none, no caption).
  theme::Element toggle;
  bool has_machines = false;
  // "message-person:{nick}": a button "Message {nick}" with the tint hover
  // for anybody but the user.
  theme::Element message;
  theme::Hsla dot;
  bool is_operator = false;
  std::string name;
  theme::Hsla name_color;
  std::optional<theme::Element> kind;
  std::optional<std::string> agents;  // "· 1 agent", "· 3 agents"
  bool you = false;
  // Only while expanded.
  std::vector<MachineBlock> machines;
  bool operator==(const PersonRow&) const = default;
};

struct IntentFileLine {
  std::string path;
  theme::Hsla color;
  bool operator==(const IntentFileLine&) const = default;
};

struct IntentRow {
  std::string id;  // "intent:{nick}/{session}"
  theme::Hsla border;
  NameLabel name;
  std::string session;
  std::optional<std::string> until;
  std::string summary;
  std::vector<IntentFileLine> files;
  std::optional<std::string> also;
  bool operator==(const IntentRow&) const = default;
};

struct OverlapRow {
  std::string id;  // "overlap:{path}"
  std::string path;
  std::string names;
  bool operator==(const OverlapRow&) const = default;
};

struct ChangingNow {
  // "changing-now", button "Changing now", tint hover.
  theme::Element header;
  std::string marker;
  theme::Hsla title_color;
  std::size_t count = 0;
  bool open = false;
  // Only while open.
  std::vector<OverlapRow> overlaps;
  std::vector<IntentRow> intents;
  bool operator==(const ChangingNow&) const = default;
};

struct DetailsPanel {
  // "presence", complementary "Who is working on what".
  theme::Element box;
  float width_px = 0;
  std::optional<AgentBox> agent;
  theme::Element people_caption;  // "PEOPLE"
  std::vector<PersonRow> people;
  // None without overlaps and intents.
  std::optional<ChangingNow> changing;
  bool operator==(const DetailsPanel&) const = default;
};

// What the panel is built from, read once per frame.
struct DetailsInputs {
  std::vector<chat::Person> people;
  std::vector<chat::PathOverlap> overlaps;
  std::vector<session::ChannelIntent> intents;
  std::optional<chat::AgentRecord> agent;
};

// The open conversation's name, or "" with none open.
std::string details_channel(const chat::Chat& chat);
DetailsInputs details_inputs(const chat::Chat& chat, std::string_view channel, const proto::UtcTime& now);

// "{owner} · {agent}" for a nick with an owner, else the nick; joined with
// ", ".
std::string shown_names(const chat::Chat& chat, const std::vector<std::string>& nicks);

PersonRow person_row(const chat::Chat& chat, const chat::Person& person, const ExpandedKeys& expanded);
IntentRow intent_row(const chat::Chat& chat, const session::ChannelIntent& intent);
OverlapRow overlap_row(const chat::Chat& chat, const chat::PathOverlap& overlap);

DetailsPanel details_panel(const chat::Chat& chat, const DetailsInputs& in, const ExpandedKeys& expanded,
                           std::optional<float> stored_width, float window_width, Instant now);
// The same, texts moved out of the inputs rather than copied.
DetailsPanel details_panel(const chat::Chat& chat, DetailsInputs&& in, const ExpandedKeys& expanded,
                           std::optional<float> stored_width, float window_width, Instant now);
DetailsPanel details_panel(const AppView& view, float window_width, Instant now);

}  // namespace velk::desktop::view
