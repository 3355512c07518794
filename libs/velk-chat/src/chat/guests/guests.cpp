#include "velk/chat/guests.hpp"

#include <algorithm>

#include "chat/list/lookup.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {

namespace {

using irc::to_ascii_lowercase;

using detail::eq_ci;

bool is_plain_channel(const Conversation& c) {
  return c.kind == ConversationKind::Channel && !proto::is_group_name(c.name);
}

SupportState state_of(const Chat& chat, std::string_view guest) {
  const Conversation* c = chat.conversation(guest);
  return c && c->kind == ConversationKind::Direct ? support_state(c->messages, guest) : SupportState{};
}

}  // namespace

irc::Line support_line(std::string_view target, const proto::SupportTag& tag) {
  irc::Line line = irc::Line::make("TAGMSG", std::string(target));
  line.tags.push_back({std::string(vendor::SUPPORT_TAG), tag.fmt()});
  return line;
}

std::optional<std::string> Chat::guest_channel(std::string_view guest) const {
  for (const Conversation& c : conversations)
    if (is_plain_channel(c) && c.has_member(guest)) return c.name;
  const Conversation* best = nullptr;
  const UtcTime* best_time = nullptr;
  for (const Conversation& c : conversations) {
    if (!is_plain_channel(c)) continue;
    auto newest = std::find_if(c.messages.rbegin(), c.messages.rend(),
                               [&](const ChatMessage& m) { return eq_ci(m.sender, guest); });
    if (newest == c.messages.rend()) continue;
    if (!best || newest->time >= *best_time) {
      best = &c;
      best_time = &newest->time;
    }
  }
  if (best) return best->name;
  return std::nullopt;
}

bool Chat::user_is_operator(std::string_view channel) const {
  const Conversation* c = conversation(channel);
  if (!c) return false;
  auto it = c->members.find(to_ascii_lowercase(nick));
  if (it == c->members.end()) return false;
  const auto& prefix = it->second.prefix;
  return prefix && (*prefix == '~' || *prefix == '&' || *prefix == '@');
}

std::vector<GuestEntry> Chat::guest_entries() const { return detail::guest_entries(detail::NameIndex(*this)); }

std::vector<GuestEntry> detail::guest_entries(const NameIndex& names) {
  const Chat& chat = names.chat;
  if (!chat.user_is_person()) return {};
  std::vector<GuestEntry> entries;
  for (const Conversation& c : chat.conversations) {
    if (c.kind != ConversationKind::Direct || !chat.is_guest(c.name)) continue;
    SupportState s = support_state(c.messages, c.name);
    GuestEntry e;
    e.nick = c.name;
    // Without a realname the label comes from this conversation's support
    // state, already at hand, unless an earlier conversation has the name.
    if (chat.realname(c.name) || names.find(c.name) != &c)
      e.label = chat.guest_label(c.name);
    else
      e.label = s.email ? *s.email : chat::guest_label(c.name);
    e.last_activity = names.last_activity(c.name);
    if (s.last_text) {
      e.preview = s.last_text->first;
      if (!e.last_activity || s.last_text->second > *e.last_activity) e.last_activity = s.last_text->second;
    }
    e.waiting = s.last_from_guest && !s.closed;
    e.mine = s.assignee && eq_ci(*s.assignee, chat.nick);
    e.closed = s.closed;
    e.assignee = std::move(s.assignee);
    entries.push_back(std::move(e));
  }
  std::vector<std::string> labels;
  labels.reserve(entries.size());
  for (const GuestEntry& e : entries) labels.push_back(to_ascii_lowercase(e.label));
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    const GuestEntry& x = entries[a];
    const GuestEntry& y = entries[b];
    if (x.closed != y.closed) return !x.closed;
    if (x.waiting != y.waiting) return x.waiting;
    if (x.last_activity.has_value() != y.last_activity.has_value()) return x.last_activity.has_value();
    if (x.last_activity && *x.last_activity != *y.last_activity) return *x.last_activity > *y.last_activity;
    return labels[a] < labels[b];
  });
  std::vector<GuestEntry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  return sorted;
}

std::optional<GuestInfo> Chat::guest_info(std::string_view guest) const {
  if (guest.starts_with('#') || guest.starts_with('&') || !is_guest(guest)) return std::nullopt;
  SupportState s = state_of(*this, guest);
  GuestInfo info;
  info.nick = guest;
  info.label = guest_label(guest);
  info.channel = guest_channel(guest);
  info.can_remove = info.channel && user_is_operator(*info.channel);
  info.assignee = std::move(s.assignee);
  info.opened_by = std::move(s.opened_by);
  info.email = std::move(s.email);
  info.closed = s.closed;
  if (auto it = signed_in.find(to_ascii_lowercase(guest)); it != signed_in.end()) info.signed_in = it->second ? 1 : 0;
  return info;
}

std::vector<GuestAction> Chat::guest_actions(std::string_view guest) const {
  auto info = guest_info(guest);
  if (!info) return {};
  std::vector<GuestAction> actions = {GuestAction::Assign};
  if (!info->closed) actions.push_back(GuestAction::Close);
  if (info->channel && (info->can_remove || admin)) actions.push_back(GuestAction::Remove);
  if (admin) actions.push_back(GuestAction::Ban);
  return actions;
}

std::vector<PersonEntry> Chat::assignable_people() const {
  std::vector<PersonEntry> people;
  HashMap<std::size_t> seen;
  for (const Conversation& c : conversations) {
    if (!is_plain_channel(c)) continue;
    for (PersonEntry& e : member_entries(c, nick)) {
      if (e.is_guest || e.agent || e.service_label) continue;
      auto [it, fresh] = seen.try_emplace(to_ascii_lowercase(e.nick), people.size());
      if (fresh) {
        people.push_back(std::move(e));
      } else if (e.is_operator) {
        people[it->second].is_operator = true;
      }
    }
  }
  std::erase_if(people, [&](const PersonEntry& e) { return !is_person(e.nick); });
  std::ranges::stable_sort(people, [](const PersonEntry& a, const PersonEntry& b) {
    if (a.is_operator != b.is_operator) return a.is_operator;
    return to_ascii_lowercase(a.nick) < to_ascii_lowercase(b.nick);
  });
  return people;
}

std::vector<Line> Chat::open_support(std::string_view guest) {
  if (!is_guest(guest)) return {};
  std::size_t at = ensure_conversation(guest, ConversationKind::Direct);
  if (support_state(conversations[at].messages, guest).opened_by) return {};
  return {support_line(guest, proto::SupportTag::Opened{})};
}

std::vector<Line> Chat::close_support(std::string_view guest) const {
  if (!is_guest(guest)) return {};
  return {support_line(guest, proto::SupportTag::Closed{})};
}

std::vector<Line> Chat::assign_support(std::string_view guest, std::string_view assignee) const {
  if (assignee.empty() || !is_guest(guest) || !is_person(assignee)) return {};
  return {support_line(guest, proto::SupportTag::Assigned{std::string(assignee)}),
          support_line(guest, proto::SupportTag::Joined{std::string(assignee)})};
}

}  // namespace velk::chat
