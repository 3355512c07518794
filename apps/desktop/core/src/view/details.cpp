#include "velk/desktop/view/details.hpp"

#include <fmt/format.h>

#include <chrono>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "velk/chat/sidebar.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/desktop/view/frame.hpp"
#include "velk/desktop/view/labels.hpp"
#include "velk/desktop/view/pieces.hpp"
#include "velk/desktop/view/sidebar_view.hpp"
#include "velk/proto/unicode.hpp"
#include "velk/theme/colors.hpp"

#include "boxes.hpp"

namespace velk::desktop::view {

namespace {

using detail::text_box;

Instant instant_of(const proto::UtcTime& t) {
  return Instant(std::chrono::seconds(t.unix_seconds()) + std::chrono::nanoseconds(t.nanos));
}

theme::Element button(std::string id, std::string name, std::string caption = {}) {
  theme::Element e = text_box(std::move(caption));
  e.id = std::move(id);
  e.role = theme::Role::Button;
  e.accessible_label = std::move(name);
  e.cursor = theme::Cursor::PointingHand;
  return e;
}

// The palette's colours of the rows, converted once per panel.
struct Colors {
  Colors() {
    const theme::Palette& p = theme::current();
    warning = theme::color(p.warning);
    muted = theme::color(p.muted);
    rule = theme::color(p.rule);
    rule_strong = theme::color(p.rule_strong);
    ok = theme::color(p.ok);
    text = theme::color(p.text);
    tint.background = theme::selected();
  }
  theme::Hsla warning, muted, rule, rule_strong, ok, text;
  // The tint hover (hover_bg_tint) of the rows' buttons.
  theme::HoverStyle tint;
};

// The parts joined into one string, sized once.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : parts) out.append(p);
  return out;
}

theme::Element tinted_button(const Colors& colors, std::string id, std::string name) {
  theme::Element e = button(std::move(id), std::move(name));
  e.hover = colors.tint;
  return e;
}

// Nicks as keys, ASCII case-insensitive, looked up without a lower-cased
// copy.
struct FoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c)) * 0x100000001b3ull;
    return h;
  }
};
struct FoldedEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return proto::unicode::eq_ignore_ascii_case(a, b); }
};

// The agents among the open conversation's members by nick, listed once for
// the many names of a panel. Keys point into the members listed and the
// names asked for, which outlive it.
class Members {
 public:
  explicit Members(const chat::Chat& chat) : chat_(chat), open_(session::open_members(chat)) {
    for (const chat::PersonEntry& m : open_)
      if (m.agent) agents_.try_emplace(m.nick, &*m.agent);
  }
  Members(const Members&) = delete;
  // From the panel's people, whose machines are the conversation's agents,
  // so the members are not listed a second time.
  Members(const chat::Chat& chat, const std::vector<chat::Person>& people) : chat_(chat) {
    agents_.reserve(people.size());
    for (const chat::Person& p : people)
      for (const chat::Machine& m : p.machines)
        if (m.entry.agent) agents_.try_emplace(m.entry.nick, &*m.entry.agent);
  }
  // Calls `use` with the nick's owner and agent, or null without an owner;
  // the members' records are read in place, not copied.
  template <class Use>
  auto with_owner(std::string_view nick, Use&& use) const {
    if (auto it = agents_.find(nick); it != agents_.end()) return use(it->second);
    const std::optional<chat::AgentPart> pair = session::agent_owner_name(chat_, {}, nick);
    return use(pair ? &*pair : nullptr);
  }
  // "{owner} · {agent}" for a nick with an owner, else the nick, on one
  // line; worked out once per nick, which the rows name many times.
  [[nodiscard]] const std::string& shown(const std::string& nick) const {
    if (auto it = shown_.find(nick); it != shown_.end()) return it->second;
    std::string name = with_owner(nick, [&](const chat::AgentPart* pair) {
      if (!pair) return one_line_label(nick);
      std::string joined;
      joined.reserve(pair->owner.size() + pair->name.size() + 4);
      joined.append(pair->owner).append(" · ").append(pair->name);
      return one_line_label(joined);
    });
    return shown_.emplace(nick, std::move(name)).first->second;
  }

 private:
  const chat::Chat& chat_;
  std::vector<chat::PersonEntry> open_;
  std::unordered_map<std::string_view, const chat::AgentPart*, FoldedHash, FoldedEq> agents_;
  mutable std::unordered_map<std::string_view, std::string> shown_;
};

std::string names_of(const Members& members, const std::vector<std::string>& nicks) {
  // Sized once: the lists run to many names.
  std::vector<const std::string*> shown;
  shown.reserve(nicks.size());
  std::size_t size = 0;
  for (const std::string& nick : nicks) {
    shown.push_back(&members.shown(nick));
    size += shown.back()->size() + 2;
  }
  std::string out;
  out.reserve(size);
  for (const std::string* name : shown) {
    if (!out.empty()) out += ", ";
    out += *name;
  }
  return out;
}

// "until {time}" of an intent's end, the last one kept: intents often end
// together.
class UntilLabels {
 public:
  const std::optional<std::string>& operator()(std::uint64_t at) {
    if (!last_ || last_->first != at) {
      std::optional<std::string> text;
      if (std::optional<std::string> time = seconds_label(at)) text = fmt::format("until {}", *time);
      last_.emplace(at, std::move(text));
    }
    return last_->second;
  }

 private:
  std::optional<std::pair<std::uint64_t, std::optional<std::string>>> last_;
};

IntentRow intent_row_of(const Members& members, const Colors& colors, UntilLabels& until,
                        const session::ChannelIntent& intent) {
  IntentRow row;
  row.id = cat({"intent:", intent.nick, "/", intent.session});
  const bool shared = !intent.others.empty();
  row.border = shared ? colors.warning : colors.rule_strong;
  std::optional<std::pair<std::string, std::string>> owner = members.with_owner(
      intent.nick, [](const chat::AgentPart* pair) -> std::optional<std::pair<std::string, std::string>> {
        if (!pair) return std::nullopt;
        return std::pair{one_line_label(pair->owner), one_line_label(pair->name)};
      });
  row.name = name_label(one_line_label(intent.nick), owner);
  row.session = one_line_label(intent.session);
  if (intent.expires) row.until = until(*intent.expires);
  row.summary = intent.summary;
  row.files.reserve(intent.files.size());
  for (const session::IntentFile& f : intent.files)
    row.files.push_back({one_line_label(f.path), f.shared ? colors.warning : colors.muted});
  if (shared) row.also = "also " + names_of(members, intent.others);
  return row;
}

OverlapRow overlap_row_of(const Members& members, const chat::PathOverlap& overlap) {
  return {cat({"overlap:", overlap.first}), one_line_label(overlap.first), names_of(members, overlap.second)};
}

std::vector<MachineBlock> machine_blocks(const chat::Chat& chat, const Colors& colors, const chat::Person& person) {
  std::vector<MachineBlock> out;
  out.reserve(person.machines.size());
  for (const chat::Machine& m : person.machines) {
    MachineBlock block;
    block.caption = one_line_label(m.entry.agent ? m.entry.agent->name : m.entry.nick);
    block.sessions.reserve(m.agents.size());
    for (const chat::AgentRecord& a : m.agents) {
      SessionRow row;
      row.agent = one_line_label(chat.agent_name(a.session));
      row.box = tinted_button(colors, cat({"session:", a.key}), cat({"Message ", row.agent}));
      row.box.padding_rem = {.top = 0.0625f, .right = 0.25f, .bottom = 0.0625f, .left = 0.25f};
      row.box.text_color = colors.text;
      row.conversation = a.key;
      row.machine = a.nick;
      row.session = a.session;
      if (a.task) row.detail = one_line_label(*a.task);
      block.sessions.push_back(std::move(row));
    }
    out.push_back(std::move(block));
  }
  return out;
}

PersonRow person_row_of(const chat::Chat& chat, const Colors& colors, const chat::Person& person,
                        const ExpandedKeys& expanded) {
  const chat::PersonEntry& e = person.entry;
  PersonRow row;
  row.id = cat({"person:", e.nick});
  row.nick = e.nick;
  row.has_machines = !person.machines.empty();
  const bool open = row.has_machines && expanded.contains(e.nick);
  if (row.has_machines) {
    row.toggle = button(cat({"person-open:", e.nick}), cat({"Show ", e.nick, "'s machines"}), std::string(fold_marker(open)));
  } else {
    row.toggle = text_box({});
    row.toggle.id = cat({"person-open:", e.nick});
  }
  row.toggle.text_size_rem = 0.6875f;
  row.toggle.text_color = colors.muted;

  if (e.is_self) {
    row.message = text_box({});
    row.message.id = cat({"message-person:", e.nick});
  } else {
    row.message = tinted_button(colors, cat({"message-person:", e.nick}), cat({"Message ", e.nick}));
  }
  row.message.padding_rem = {.top = 0.125f, .right = 0.25f, .bottom = 0.125f, .left = 0.25f};

  // Offline wins over away.
  row.dot = !person.member ? colors.rule : e.away ? colors.warning : colors.ok;
  row.is_operator = e.is_operator;
  row.name = one_line_label(e.nick);
  row.name_color = name_color(e.nick);
  if (e.service_label) {
    row.kind = pill(proto::unicode::to_upper(one_line_label(*e.service_label)));
  } else if (e.is_guest) {
    row.kind = pill("GUEST");
  }
  if (const std::uint64_t n = chat::agent_count(person); n > 0)
    row.agents = n == 1 ? std::string("· 1 agent") : "· " + std::to_string(n) + " agents";
  row.you = e.is_self;
  if (open) row.machines = machine_blocks(chat, colors, person);
  return row;
}

}  // namespace

std::string details_channel(const chat::Chat& chat) {
  if (chat.current >= chat.conversations.size()) return {};
  const chat::Conversation& c = chat.conversations[chat.current];
  return c.kind == chat::ConversationKind::Server ? std::string() : c.name;
}

DetailsInputs details_inputs(const chat::Chat& chat, std::string_view channel, const proto::UtcTime& now) {
  return {chat.people(channel), chat.overlaps(channel), session::channel_intents(chat, channel, now),
          chat.agent_info(channel)};
}

std::string shown_names(const chat::Chat& chat, const std::vector<std::string>& nicks) {
  return names_of(Members(chat), nicks);
}

PersonRow person_row(const chat::Chat& chat, const chat::Person& person, const ExpandedKeys& expanded) {
  return person_row_of(chat, Colors(), person, expanded);
}

IntentRow intent_row(const chat::Chat& chat, const session::ChannelIntent& intent) {
  UntilLabels until;
  return intent_row_of(Members(chat), Colors(), until, intent);
}

OverlapRow overlap_row(const chat::Chat& chat, const chat::PathOverlap& overlap) {
  return overlap_row_of(Members(chat), overlap);
}

DetailsPanel details_panel(const chat::Chat& chat, const DetailsInputs& in, const ExpandedKeys& expanded,
                           std::optional<float> stored_width, float window_width, Instant now) {
  const theme::Palette& p = theme::current();
  DetailsPanel panel;
  panel.box = text_box({});
  panel.box.id = "presence";
  panel.box.role = theme::Role::Complementary;
  panel.box.accessible_label = "Who is working on what";
  panel.box.background = theme::color(p.panel);
  panel.box.border_px = 1;
  panel.box.border_color = theme::color(p.rule);
  panel.box.padding_rem.top = 1.25f;
  panel.width_px = details_width_px(stored_width, window_width);

  if (in.agent) {
    const chat::AgentRecord& a = *in.agent;
    AgentBox box{"details:agent", status_label("AGENT"), one_line_label(chat.agent_name(a.session)),
                 fmt::format("on {}", one_line_label(a.name)), std::nullopt, std::nullopt};
    if (a.task) box.taking_on = fmt::format("taking on: {}", *a.task);
    if (a.active_at) box.last_active = fmt::format("last active {}", local_time_label(instant_of(*a.active_at), now));
    panel.agent = std::move(box);
  }

  panel.people_caption = status_label("PEOPLE");
  panel.people.reserve(in.people.size());
  const Colors colors;
  for (const chat::Person& person : in.people) panel.people.push_back(person_row_of(chat, colors, person, expanded));

  const std::size_t count = in.overlaps.size() + in.intents.size();
  if (count > 0) {
    ChangingNow c;
    c.open = expanded.contains(CHANGING_NOW_KEY);
    c.header = theme::hover_bg_tint(button(std::string(CHANGING_NOW_KEY), "Changing now", "Changing now"));
    c.header.padding_rem = {.top = 0.1875f, .right = 0.25f, .bottom = 0.1875f, .left = 0.25f};
    c.header.text_size_rem = 0.75f;
    c.header.font_weight = 700;
    c.marker = fold_marker(c.open);
    c.title_color = theme::color(in.overlaps.empty() ? p.text : p.warning);
    c.header.text_color = c.title_color;
    c.count = count;
    if (c.open) {
      const Members members(chat, in.people);
      c.overlaps.reserve(in.overlaps.size());
      for (const chat::PathOverlap& o : in.overlaps) c.overlaps.push_back(overlap_row_of(members, o));
      c.intents.reserve(in.intents.size());
      UntilLabels until;
      for (const session::ChannelIntent& i : in.intents) c.intents.push_back(intent_row_of(members, colors, until, i));
    }
    panel.changing = std::move(c);
  }
  return panel;
}

DetailsPanel details_panel(const AppView& view, float window_width, Instant now) {
  const proto::UtcTime utc = proto::UtcTime::from_time_point(std::chrono::time_point_cast<std::chrono::system_clock::duration>(now));
  const std::string channel = details_channel(view.chat);
  return details_panel(view.chat, details_inputs(view.chat, channel, utc), view.expanded, view.details_width,
                       window_width, now);
}

}  // namespace velk::desktop::view
