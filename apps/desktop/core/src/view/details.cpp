#include "velk/desktop/view/details.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <type_traits>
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

// Makes a default element the button, in place: rows are filled where
// they lie.
void make_button(theme::Element& e, std::string id, std::string name, std::string caption = {}) {
  e.role = theme::Role::Button;
  e.caption = std::move(caption);
  e.id = std::move(id);
  e.accessible_label = std::move(name);
  e.cursor = theme::Cursor::PointingHand;
}

theme::Element button(std::string id, std::string name, std::string caption = {}) {
  theme::Element e;
  make_button(e, std::move(id), std::move(name), std::move(caption));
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

void make_tinted_button(theme::Element& e, const Colors& colors, std::string id, std::string name) {
  make_button(e, std::move(id), std::move(name));
  e.hover = colors.tint;
}

// A nick as a key, ASCII case-insensitive: its first 16 bytes with "A"-"Z"
// lowered as two words, and its size; compared in full only past 16 bytes.
struct FoldedKey {
  std::uint64_t head = 0;
  std::uint64_t next = 0;
  std::string_view nick;

  explicit FoldedKey(std::string_view s) : head(folded_word(s, 0)), next(folded_word(s, 8)), nick(s) {}
  [[nodiscard]] std::uint64_t hash() const {
    return (head ^ std::rotl(next * 0x9e3779b97f4a7c15ull, 29) ^ nick.size()) * 0xff51afd7ed558ccdull;
  }
  [[nodiscard]] bool same(const FoldedKey& o) const {
    return head == o.head && next == o.next && nick.size() == o.nick.size() &&
           (nick.size() <= 16 || proto::unicode::eq_ignore_ascii_case(nick.substr(16), o.nick.substr(16)));
  }

 private:
  // Up to 8 bytes from `from`, the first lowest, zero past the end, with
  // "A"-"Z" lowered in all eight at once.
  static std::uint64_t folded_word(std::string_view s, std::size_t from) {
    if (from >= s.size()) return 0;
    std::uint64_t w = 0;
    const std::size_t n = std::min<std::size_t>(8, s.size() - from);
    if (n == 8) {
      std::memcpy(&w, s.data() + from, 8);
    } else {
      for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{static_cast<unsigned char>(s[from + i])} << (8 * i);
    }
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const std::uint64_t low = w & ~highs;
    // The high bit of each byte from "A" to "Z": at least "A", not past "Z",
    // and no high bit of its own.
    const std::uint64_t upper = (low + ones * (0x80 - 'A')) & ~(low + ones * (0x80 - 'Z' - 1)) & ~w & highs;
    return w | (upper >> 2);
  }
};

// The agents among the open conversation's members by nick, listed once for
// the many names of a panel: one open-addressed table rather than a node per
// nick. Nicks point into the members listed and the names asked for, which
// outlive it.
class Members {
 public:
  explicit Members(const chat::Chat& chat) : chat_(chat), open_(session::open_members(chat)) {
    std::size_t agents = 0;
    for (const chat::PersonEntry& m : open_) agents += m.agent ? 1 : 0;
    size_table(agents);
    for (const chat::PersonEntry& m : open_)
      if (m.agent) add(m.nick, &*m.agent);
  }
  Members(const Members&) = delete;
  // From the panel's people, whose machines are the conversation's agents,
  // so the members are not listed a second time.
  Members(const chat::Chat& chat, const std::vector<chat::Person>& people) : chat_(chat) {
    std::size_t machines = 0;
    for (const chat::Person& p : people) machines += p.machines.size();
    size_table(machines);
    for (const chat::Person& p : people)
      for (const chat::Machine& m : p.machines)
        if (m.entry.agent) add(m.entry.nick, &*m.entry.agent);
  }
  // Calls `use` with the nick's owner and agent, or null without an owner;
  // the members' records are read in place, not copied.
  template <class Use>
  auto with_owner(std::string_view nick, Use&& use) const {
    if (const Agent* a = find(nick)) return use(a->part);
    const std::optional<chat::AgentPart> pair = session::agent_owner_name(chat_, {}, nick);
    return use(pair ? &*pair : nullptr);
  }
  // "{owner} · {agent}" for a nick with an owner, else the nick, on one
  // line; worked out once per nick, which the rows name many times.
  [[nodiscard]] const std::string& shown(const std::string& nick) const {
    if (const Agent* a = find(nick)) {
      if (!a->shown) a->shown = owner_and_agent(*a->part);
      return *a->shown;
    }
    if (auto it = others_.find(nick); it != others_.end()) return it->second;
    std::string name = with_owner(nick, [&](const chat::AgentPart* pair) {
      return pair ? owner_and_agent(*pair) : one_line_label(nick);
    });
    return others_.emplace(nick, std::move(name)).first->second;
  }
  // The shown names of the nicks joined with ", " after `prefix`, sized
  // once: the lists run to many names.
  [[nodiscard]] std::string names(std::string_view prefix, const std::vector<std::string>& nicks) const {
    picked_.clear();
    std::size_t size = prefix.size();
    for (const std::string& nick : nicks) {
      picked_.push_back(&shown(nick));
      size += picked_.back()->size() + 2;
    }
    std::string out;
    out.reserve(size);
    out.append(prefix);
    for (std::size_t i = 0; i < picked_.size(); ++i) {
      if (i > 0) out.append(", ");
      out.append(*picked_[i]);
    }
    return out;
  }

 private:
  struct Agent {
    FoldedKey key;
    const chat::AgentPart* part;
    mutable std::optional<std::string> shown;
  };

  static std::string owner_and_agent(const chat::AgentPart& pair) {
    std::string joined;
    joined.reserve(pair.owner.size() + pair.name.size() + 4);
    joined.append(pair.owner).append(" · ").append(pair.name);
    return one_line_label(std::move(joined));
  }
  // Slots for twice as many agents, a power of two.
  void size_table(std::size_t agents) {
    agents_.reserve(agents);
    slots_.assign(std::bit_ceil(std::max<std::size_t>(8, agents * 2)), EMPTY);
    shift_ = 64 - std::countr_zero(slots_.size());
  }
  // The first listed of a nick is kept.
  void add(std::string_view nick, const chat::AgentPart* part) {
    const FoldedKey key(nick);
    for (std::size_t at = key.hash() >> shift_;; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == EMPTY) {
        slots_[at] = static_cast<std::uint32_t>(agents_.size());
        agents_.push_back({key, part, std::nullopt});
        return;
      }
      if (agents_[slots_[at]].key.same(key)) return;
    }
  }
  [[nodiscard]] const Agent* find(std::string_view nick) const {
    const FoldedKey key(nick);
    for (std::size_t at = key.hash() >> shift_;; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == EMPTY) return nullptr;
      if (const Agent& a = agents_[slots_[at]]; a.key.same(key)) return &a;
    }
  }

  static constexpr std::uint32_t EMPTY = ~std::uint32_t{0};
  const chat::Chat& chat_;
  std::vector<chat::PersonEntry> open_;
  std::vector<Agent> agents_;
  std::vector<std::uint32_t> slots_;
  int shift_ = 64;
  // The names of nicks without a member's record.
  mutable std::unordered_map<std::string_view, std::string> others_;
  mutable std::vector<const std::string*> picked_;
};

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

// A text of the inputs: moved out of inputs the panel was handed to keep,
// copied from others.
template <class Text>
std::string text_of(Text& text) {
  if constexpr (std::is_const_v<Text>) {
    return text;
  } else {
    return std::move(text);
  }
}

template <class Intent>
void fill_intent_row(IntentRow& row, const Members& members, const Colors& colors, UntilLabels& until, Intent& intent) {
  row.id = cat({"intent:", intent.nick, "/", intent.session});
  const bool shared = !intent.others.empty();
  row.border = shared ? colors.warning : colors.rule_strong;
  std::optional<std::pair<std::string, std::string>> owner = members.with_owner(
      intent.nick, [](const chat::AgentPart* pair) -> std::optional<std::pair<std::string, std::string>> {
        if (!pair) return std::nullopt;
        return std::pair{one_line_label(pair->owner), one_line_label(pair->name)};
      });
  row.name = name_label(one_line_label(text_of(intent.nick)), owner);
  row.session = one_line_label(text_of(intent.session));
  if (intent.expires) row.until = until(*intent.expires);
  row.summary = text_of(intent.summary);
  row.files.reserve(intent.files.size());
  for (auto& f : intent.files) row.files.push_back({one_line_label(text_of(f.path)), f.shared ? colors.warning : colors.muted});
  if (shared) row.also = members.names("also ", intent.others);
}

template <class Overlap>
void fill_overlap_row(OverlapRow& row, const Members& members, Overlap& overlap) {
  row.id = cat({"overlap:", overlap.first});
  row.names = members.names({}, overlap.second);
  row.path = one_line_label(text_of(overlap.first));
}

template <class Person>
void add_machine_blocks(std::vector<MachineBlock>& out, const chat::Chat& chat, const Colors& colors, Person& person) {
  out.reserve(person.machines.size());
  for (auto& m : person.machines) {
    MachineBlock& block = out.emplace_back();
    block.caption = one_line_label(m.entry.agent ? m.entry.agent->name : m.entry.nick);
    block.sessions.reserve(m.agents.size());
    for (auto& a : m.agents) {
      SessionRow& row = block.sessions.emplace_back();
      row.agent = one_line_label(chat.agent_name(a.session));
      make_tinted_button(row.box, colors, cat({"session:", a.key}), cat({"Message ", row.agent}));
      row.box.padding_rem = {.top = 0.0625f, .right = 0.25f, .bottom = 0.0625f, .left = 0.25f};
      row.box.text_color = colors.text;
      row.conversation = text_of(a.key);
      row.machine = text_of(a.nick);
      row.session = text_of(a.session);
      if (a.task) row.detail = one_line_label(text_of(*a.task));
    }
  }
}

// Fills a default row in place: the rows are large to move.
template <class Person>
void fill_person_row(PersonRow& row, const chat::Chat& chat, const Colors& colors, Person& person,
                     const ExpandedKeys& expanded) {
  const chat::PersonEntry& e = person.entry;
  row.id = cat({"person:", e.nick});
  row.nick = e.nick;
  row.has_machines = !person.machines.empty();
  const bool open = row.has_machines && expanded.contains(e.nick);
  if (row.has_machines) {
    make_button(row.toggle, cat({"person-open:", e.nick}), cat({"Show ", e.nick, "'s machines"}),
                std::string(fold_marker(open)));
  } else {
    row.toggle.role = theme::Role::None;
    row.toggle.id = cat({"person-open:", e.nick});
  }
  row.toggle.text_size_rem = 0.6875f;
  row.toggle.text_color = colors.muted;

  if (e.is_self) {
    row.message.role = theme::Role::None;
    row.message.id = cat({"message-person:", e.nick});
  } else {
    make_tinted_button(row.message, colors, cat({"message-person:", e.nick}), cat({"Message ", e.nick}));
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
  if (open) add_machine_blocks(row.machines, chat, colors, person);
}

// The panel from its inputs; texts are moved out of inputs it may keep
// (`In` not const).
template <class In>
DetailsPanel panel_of(const chat::Chat& chat, In& in, const ExpandedKeys& expanded, std::optional<float> stored_width,
                      float window_width, Instant now);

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
  return Members(chat).names({}, nicks);
}

PersonRow person_row(const chat::Chat& chat, const chat::Person& person, const ExpandedKeys& expanded) {
  PersonRow row;
  fill_person_row(row, chat, Colors(), person, expanded);
  return row;
}

IntentRow intent_row(const chat::Chat& chat, const session::ChannelIntent& intent) {
  UntilLabels until;
  IntentRow row;
  fill_intent_row(row, Members(chat), Colors(), until, intent);
  return row;
}

OverlapRow overlap_row(const chat::Chat& chat, const chat::PathOverlap& overlap) {
  OverlapRow row;
  fill_overlap_row(row, Members(chat), overlap);
  return row;
}

DetailsPanel details_panel(const chat::Chat& chat, const DetailsInputs& in, const ExpandedKeys& expanded,
                           std::optional<float> stored_width, float window_width, Instant now) {
  return panel_of(chat, in, expanded, stored_width, window_width, now);
}

DetailsPanel details_panel(const chat::Chat& chat, DetailsInputs&& in, const ExpandedKeys& expanded,
                           std::optional<float> stored_width, float window_width, Instant now) {
  return panel_of(chat, in, expanded, stored_width, window_width, now);
}

namespace {

template <class In>
DetailsPanel panel_of(const chat::Chat& chat, In& in, const ExpandedKeys& expanded, std::optional<float> stored_width,
                      float window_width, Instant now) {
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
  for (auto& person : in.people) fill_person_row(panel.people.emplace_back(), chat, colors, person, expanded);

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
      for (auto& o : in.overlaps) fill_overlap_row(c.overlaps.emplace_back(), members, o);
      c.intents.reserve(in.intents.size());
      UntilLabels until;
      for (auto& i : in.intents) fill_intent_row(c.intents.emplace_back(), members, colors, until, i);
    }
    panel.changing = std::move(c);
  }
  return panel;
}

}  // namespace

DetailsPanel details_panel(const AppView& view, float window_width, Instant now) {
  const proto::UtcTime utc = proto::UtcTime::from_time_point(std::chrono::time_point_cast<std::chrono::system_clock::duration>(now));
  const std::string channel = details_channel(view.chat);
  return details_panel(view.chat, details_inputs(view.chat, channel, utc), view.expanded, view.details_width,
                       window_width, now);
}

}  // namespace velk::desktop::view
