/*
 * Turns a conversation's messages into the rows a view shows. timeline_rows first asks
 * hidden_joins which quick leave and rejoin pairs to skip, then walks the messages once, adding
 * day rows and building a row per kind through the entry functions, with joins and leaves merged
 * into membership rows. collapse_agent_runs then folds neighbouring agent updates into groups, and
 * mark_continuations comes last because it depends on the final neighbours. Rows point back into
 * the conversation's messages instead of copying them.
 */
#include "velk/chat/timeline.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "velk/chat/body.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/line_text.hpp"
#include "velk/chat/rich/names.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/names.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {

namespace {

using E = proto::Event;

constexpr std::int64_t GROUP_NANOS = 300'000'000'000;
// One minute, inclusive: a rejoin exactly 60 seconds after leaving is still hidden.
constexpr std::int64_t REJOIN_NANOS = 60'000'000'000;
constexpr std::string_view LANDING_KIND = "x-velk/landing";

using detail::eq_ci;

bool is_service(std::string_view nick) { return irc::nick_kind(nick) == irc::NickKind::App; }

// Less than five minutes after the previous one.
bool soon_after(const ChatMessage& previous, const ChatMessage& message) {
  return message.time.nanos_since(previous.time) < GROUP_NANOS;
}

bool is_chat_kind(const ChatMessage& m) { return m.kind.text() != nullptr; }

// An agent event other than a text or a file share.
bool is_activity_event(const proto::Message& agent) {
  return !agent.event.get<E::Text>() && !agent.event.get<E::File>();
}

// A nick without a dash comes back whole, since find gives npos and substr then runs to the end.
std::string owner_part(std::string_view nick) { return std::string(nick.substr(0, nick.find('-'))); }

std::string joined(const std::vector<std::string>& list, std::string_view sep) { return fmt::format("{}", fmt::join(list, sep)); }

}  // namespace

bool ViewRow::Group::operator==(const Group& o) const { return rows == o.rows && actors == o.actors; }

// Entry and Landing hold the message one level down, so they need their own branches. Other row
// types are asked at compile time whether they have a message member, and those without one give
// null.
const ChatMessage* ViewRow::message() const {
  return std::visit(
      [](const auto& v) -> const ChatMessage* {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Entry>) {
          return v.event.message.message;
        } else if constexpr (std::is_same_v<T, Landing>) {
          return v.landing.message.message;
        } else if constexpr (requires { v.message; }) {
          return v.message.message;
        } else {
          return nullptr;
        }
      },
      value);
}

// A membership row carries its own time, that of the first join or leave in it. A row with neither
// that nor a message has no time, so callers must check.
std::optional<UtcTime> ViewRow::time() const {
  if (const auto* m = get<Membership>()) return m->time;
  if (const ChatMessage* msg = message()) return msg->time;
  return std::nullopt;
}

// Builds the row for an agent event. A file share returns early as a row of its own and is the
// only one to use the continued argument; the others become an Entry whose verb, text and kind
// depend on the event, and mark_continuations works out their flag later.
ViewRow agent_event_entry(MessageRef message, const proto::Message& agent, bool continued) {
  const ChatMessage& m = *message;
  std::string actor = agent_label(m.sender, agent.session);
  if (const auto* file = agent.event.get<E::File>()) return ViewRow::File{std::move(actor), message, *file, continued};
  EventSummary summary = event_summary(agent.event);

  EventItem item;
  const auto* text = agent.event.get<E::Text>();
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, E::Intent>) {
          item.verb = "is about to change";
          item.text = summary.text;
          item.kind = EntryKind::Intent;
        } else if constexpr (std::is_same_v<T, E::Working>) {
          // The summary is already a whole phrase, so it goes into the verb and text stays empty.
          item.verb = summary.text;
          item.kind = EntryKind::Working;
        } else if constexpr (std::is_same_v<T, E::Commit>) {
          item.verb = "committed";
          item.text = summary.text;
          item.kind = EntryKind::Commit;
        } else if constexpr (std::is_same_v<T, E::Push>) {
          item.verb = summary.text;
          item.kind = EntryKind::Push;
        } else if constexpr (std::is_same_v<T, E::Text>) {
          // The prefix is seven bytes long: "taking: parser" gives the verb "is taking" and the
          // text "parser".
          if (e.body.starts_with("taking:")) {
            item.verb = "is taking";
            item.text = proto::unicode::trim(strip_formatting(std::string_view(e.body).substr(7)));
            item.kind = EntryKind::Taking;
          } else {
            item.text = strip_formatting(e.body);
            item.kind = EntryKind::Info;
          }
        } else {
          item.text = strip_formatting(agent.event.text());
          item.kind = EntryKind::Info;
        }
      },
      agent.event.value);
  // Runs after the prefix is cut off, so an addressed id is looked for in "taking:" texts too.
  // Only text events are split this way.
  if (text) {
    if (auto split = split_addressed_id(item.text)) {
      item.addressed = std::move(split->handle);
      item.text = std::move(split->rest);
    }
  }

  // Only an agent nick with a dash gets an owner and perhaps a session. The session counts when it
  // is set, is not "watcher" and differs from the nick; the speaker is then the slug of the
  // agent's name, or the session itself when there is no slug. Otherwise owner_label words the
  // nick.
  if (irc::nick_kind(m.sender) == irc::NickKind::Agent && m.sender.find('-') != std::string::npos) {
    item.owner = owner_part(m.sender);
    if (!agent.session.empty() && agent.session != "watcher" && !eq_ci(agent.session, m.sender)) {
      item.session = agent.session;
      std::optional<std::string> slug = agent.name ? proto::slugify(*agent.name) : std::nullopt;
      item.who = slug ? std::move(*slug) : agent.session;
    } else {
      item.who = owner_label(m.sender);
    }
  } else {
    item.who = owner_label(m.sender);
  }
  item.paths = std::move(summary.paths);
  item.start = item.end = m.time;

  // The title is the line as one string, with the full actor label and the event's unsplit text; a
  // colon follows the actor only for text events.
  std::string title = fmt::format("{}{} {}", actor, text ? ":" : "", strip_formatting(agent.event.text()));
  return ViewRow::Entry{ViewEvent{std::move(title), std::move(item), message, false}};
}

// The item shows owner labels while the title keeps the raw nicks: "ana-x" and "bo-y" give "ana's
// agent, bo's agent" in the one and "ana-x and bo-y are both changing" in the other.
ViewEvent overlap_entry(MessageRef message, const std::vector<std::string>& nicks,
                        const std::vector<std::string>& paths) {
  EventItem item;
  std::vector<std::string> labels;
  for (const std::string& n : nicks) labels.push_back(owner_label(n));
  item.who = joined(labels, ", ");
  item.verb = "are all changing";
  item.paths = paths;
  item.start = item.end = message->time;
  item.kind = EntryKind::Overlap;
  return {fmt::format("{} {}", changing_line(nicks), joined(paths, ", ")), std::move(item), message, false};
}

ViewEvent info_entry(MessageRef message, std::string_view text) {
  EventItem item;
  item.who = owner_label(message->sender);
  item.text = text;
  item.start = item.end = message->time;
  item.kind = EntryKind::Info;
  return {fmt::format("{}: {}", message->sender, text), std::move(item), message, false};
}

// Returns nothing unless the event is a custom one that has the landing kind or comes from a
// service nick, and the caller then builds an ordinary entry. The remaining fields are read from
// the wording of the text, with the event's data as a second source for the commit and the only
// one for build and url.
std::optional<LandingRecord> landing_entry(MessageRef message, const proto::Message& agent, bool continued) {
  const auto* custom = agent.event.get<E::Custom>();
  if (!custom || (custom->kind != LANDING_KIND && !is_service(message->sender))) return std::nullopt;
  LandingRecord r;
  r.label = service_label(message->sender, &agent);
  r.message = message;
  r.kind = custom->kind;
  r.text = custom->text;
  r.continued = continued;

  std::string_view text = custom->text;
  std::string_view rest = text;
  // A first part is split off only when it holds no space: "parser: landed x as 1f2e" gives
  // "parser" and leaves "landed x as 1f2e", while "the parser: landed x" stays whole.
  if (auto colon = text.find(": "); colon != std::string_view::npos && text.substr(0, colon).find(' ') == std::string_view::npos) {
    r.first_part = std::string(text.substr(0, colon));
    rest = text.substr(colon + 2);
  }
  const bool landed = rest.starts_with("landed ");
  // Only the landing kind gets a status from its wording; another kind from a service keeps the
  // record's default. The order matters: a text that starts with "landed " is Landed even if "
  // failed" comes later in it.
  if (custom->kind == LANDING_KIND) {
    if (landed) {
      r.status = LandingStatus::Landed;
    } else if (rest.find(" failed") != std::string_view::npos) {
      r.status = LandingStatus::Failed;
    } else if (rest.find("conflicts with") != std::string_view::npos || rest.find("kept moving") != std::string_view::npos) {
      r.status = LandingStatus::Blocked;
    }
  }
  // A missing key and a value that is not a string both give nothing.
  auto data_string = [&](std::string_view key) -> std::optional<std::string> {
    const proto::json::Value* v = custom->data.find(key);
    if (v && v->is_string()) return v->as_string();
    return std::nullopt;
  };
  // Takes the first word after " as ", so "landed x as 1f2e by ana" gives "1f2e". The data is read
  // only when the text did not land or has no " as "; if no word follows, the commit stays unset.
  if (auto as = rest.find(" as "); landed && as != std::string_view::npos) {
    std::string_view after = rest.substr(as + 4);
    after = after.substr(0, after.find(" as "));
    // The first word: up to the next white space.
    std::string_view word = proto::unicode::trim_start(after);
    std::size_t pos = 0, end = 0;
    while (pos < word.size()) {
      const std::size_t at = pos;
      const auto c = proto::unicode::next_scalar(word, pos);
      // Forces a step of one byte if the decoder did not move, so the loop ends on bytes it cannot
      // read.
      if (pos == at) pos = at + 1;
      if (c && proto::unicode::is_white_space(*c)) break;
      end = pos;
    }
    word = word.substr(0, end);
    if (!word.empty()) r.commit = std::string(word);
  } else {
    r.commit = data_string("commit");
  }
  r.build = data_string("build");
  r.url = data_string("url");
  return r;
}

// Drops the first part and its ": " only when the text really begins with them. The view points
// into the record's text, so the record must outlive it.
std::string_view landing_text(const LandingRecord& landing) {
  std::string_view text = landing.text;
  if (landing.first_part && text.starts_with(*landing.first_part) &&
      text.substr(landing.first_part->size()).starts_with(": "))
    return text.substr(landing.first_part->size() + 2);
  return text;
}

EventItem landing_item(const LandingRecord& landing) {
  EventItem item;
  item.who = landing.message->sender;
  item.text = landing_text(landing);
  item.start = item.end = landing.message->time;
  // Indexed by the numeric value of LandingStatus, so the order here must match that enum, and a
  // status value above 3 would read past the table.
  static constexpr EntryKind kinds[] = {EntryKind::Landed, EntryKind::LandingFailed, EntryKind::LandingBlocked,
                                        EntryKind::Info};
  item.kind = kinds[static_cast<std::size_t>(landing.status)];
  return item;
}

std::string support_text(std::string_view sender, const proto::SupportTag& tag, std::string_view conversation) {
  return support_event_text(person_label(sender), tag, person_label(conversation));
}

// One nick is named and several are counted: one join and three leaves give "ana joined, 3 left".
// An empty list adds no part, and two empty ones give an empty string.
std::string membership_summary(const std::vector<std::string>& joined_nicks, const std::vector<std::string>& left) {
  std::vector<std::string> parts;
  auto part = [&](const std::vector<std::string>& nicks, std::string_view verb) {
    if (nicks.size() == 1) parts.push_back(fmt::format("{} {}", nicks[0], verb));
    if (nicks.size() > 1) parts.push_back(fmt::format("{} {}", nicks.size(), verb));
  };
  part(joined_nicks, "joined");
  part(left, "left");
  return joined(parts, ", ");
}

// Compares without regard to case and keeps the spelling that came first. The order of first
// appearance is kept as well.
void add_distinct(std::vector<std::string>& list, std::string_view nick) {
  if (std::ranges::none_of(list, [&](const std::string& n) { return eq_ci(n, nick); })) list.emplace_back(nick);
}

// Replaces each run of two or more neighbouring agent updates with one Group. Texts, file shares
// and service messages do not count as updates and end the run. With A for an update and M for
// another row, A A M A becomes Group, M, A: three rows are written and the fourth is erased.
std::vector<ViewRow> collapse_agent_runs(std::vector<ViewRow> rows) {
  auto is_activity = [](const ViewRow& row) {
    const auto* entry = row.get<ViewRow::Entry>();
    if (!entry) return false;
    const ChatMessage& m = *entry->event.message;
    const proto::Message* agent = m.kind.agent();
    return agent && !is_service(m.sender) && is_activity_event(*agent);
  };
  // Compacts in place: a run of n rows leaves one, so the write position
  // never passes the read one.
  std::size_t out = 0;
  std::vector<ViewRow> run;
  auto flush = [&] {
    if (run.size() >= 2) {
      ViewRow::Group group;
      // The actors are collected before the rows move out of run. message() is not null here,
      // since is_activity admits only entries that have one.
      for (const ViewRow& r : run) add_distinct(group.actors, r.message()->sender);
      group.rows = std::move(run);
      rows[out++] = ViewRow(std::move(group));
    } else if (run.size() == 1) {
      rows[out++] = std::move(run.front());
    }
    // Needed after the move above too, because a moved-from vector has no promised contents.
    run.clear();
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (is_activity(rows[i])) {
      run.push_back(std::move(rows[i]));
      continue;
    }
    flush();
    // Skips moving a row onto itself while nothing has been folded yet.
    if (out != i) rows[out] = std::move(rows[i]);
    ++out;
  }
  // A run that reaches the end of the list has no later row to flush it.
  flush();
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(out), rows.end());
  return rows;
}

// Sums a group up in one item. Actors "ana-x" and "ana-y" share one owner and give "ana's agents";
// different owners give just "agents". The group needs at least one actor, or owners is empty and
// the answer is "agents" as well.
EventItem group_item(const ViewRow::Group& group) {
  std::vector<std::string> owners;
  for (const std::string& a : group.actors) add_distinct(owners, owner_part(a));
  EventItem item;
  item.who = owners.size() == 1 ? fmt::format("{}'s agents", owner_part(group.actors.front())) : "agents";
  item.verb = fmt::format("{} updates", group.rows.size());
  item.kind = EntryKind::Collapsed;
  std::optional<UtcTime> start, end;
  for (const ViewRow& r : group.rows) {
    // Takes the earliest and latest times by comparison, so the span is right even if the rows are
    // not in time order.
    auto t = r.time();
    if (!t) continue;
    if (!start || *t < *start) start = t;
    if (!end || *t > *end) end = t;
  }
  item.start = start.value_or(UtcTime{});
  item.end = end.value_or(UtcTime{});
  return item;
}

// Two messages less than five minutes apart group when both are chat kinds with one sender, when
// both are file shares with one sender and session, or when both are agent messages from the same
// service nick, whatever their session.
bool same_group(const ChatMessage& previous, const ChatMessage& message) {
  if (!soon_after(previous, message)) return false;
  if (is_chat_kind(previous) && is_chat_kind(message)) return eq_ci(previous.sender, message.sender);
  const proto::Message* a = previous.kind.agent();
  const proto::Message* b = message.kind.agent();
  if (!a || !b) return false;
  if (a->event.get<E::File>() && b->event.get<E::File>() && a->session == b->session &&
      eq_ci(previous.sender, message.sender))
    return true;
  return is_service(previous.sender) && eq_ci(previous.sender, message.sender);
}

// The numbers are positions in the message kind's variant, so reordering its alternatives changes
// the answer without a compile error. Position 3 must stay the agent kind, since the pointer from
// agent() is dereferenced there.
bool is_event_line(const ChatMessage& message) {
  switch (message.kind.value.index()) {
    case 4:
    case 5:
    case 6:
    case 7:
    case 11:
    case 12:
    case 13:
      return true;
    case 3:
      return is_activity_event(*message.kind.agent()) && !is_service(message.sender);
    default:
      return false;
  }
}

// Links an entry to the entry right before it; another kind of row in between breaks the link. A
// group's rows are marked among themselves, so the first in a group never continues what stood
// before it.
void mark_continuations(std::vector<ViewRow>& rows) {
  const ViewEvent* previous = nullptr;
  for (ViewRow& row : rows) {
    if (auto* group = std::get_if<ViewRow::Group>(&row.value)) {
      mark_continuations(group->rows);
      previous = nullptr;
      continue;
    }
    auto* entry = std::get_if<ViewRow::Entry>(&row.value);
    if (!entry) {
      previous = nullptr;
      continue;
    }
    ViewEvent& e = entry->event;
    e.continued = false;
    if (previous) {
      const ChatMessage& a = *previous->message;
      const ChatMessage& b = *e.message;
      const proto::Message* x = a.kind.agent();
      const proto::Message* y = b.kind.agent();
      // Two agent messages must share a session, and an agent message never continues one that is
      // not from an agent.
      const bool same_session = (x && y) ? x->session == y->session : (!x && !y);
      e.continued = eq_ci(a.sender, b.sender) && same_session && soon_after(a, b);
    }
    previous = &e;
  }
}

// Pairs each join with the nearest earlier part or quit by the same nick and hides both: a quit at
// 0 seconds and a join at 40 vanish together. A leave that is already hidden is passed over, so it
// serves one join only.
std::vector<std::size_t> hidden_joins(const Messages& messages) {
  std::vector<bool> hidden(messages.size(), false);
  for (std::size_t j = 0; j < messages.size(); ++j) {
    const ChatMessage& join = messages[j];
    if (!join.kind.get<MessageKind::Join>()) continue;
    for (std::size_t i = j; i-- > 0;) {
      const ChatMessage& m = messages[i];
      // Stopping at the first message that is too old relies on the messages being in time order.
      if (join.time.nanos_since(m.time) > REJOIN_NANOS) break;
      const bool leaves = m.kind.get<MessageKind::Part>() || m.kind.get<MessageKind::Quit>();
      if (leaves && !hidden[i] && eq_ci(m.sender, join.sender)) {
        hidden[i] = hidden[j] = true;
        break;
      }
    }
  }
  // The indexes come out in ascending order, which timeline_rows needs to skip them in a single
  // pass.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < hidden.size(); ++i)
    if (hidden[i]) out.push_back(i);
  return out;
}

std::chrono::year_month_day utc_day(const UtcTime& time) {
  return std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(time.days)));
}

std::vector<ViewRow> timeline_rows(const Conversation& conversation, const DayOf& day_of) {
  std::vector<ViewRow> rows;
  timeline_rows(conversation, day_of, rows);
  return rows;
}

void timeline_rows(const Conversation& conversation, const DayOf& day_of, std::vector<ViewRow>& rows) {
  const auto& messages = conversation.messages;
  const std::vector<std::size_t> hidden = hidden_joins(messages);
  // The caller's vector is emptied but keeps its capacity, so repeated calls can reuse the
  // storage.
  rows.clear();
  rows.reserve(messages.size() + 8);
  std::optional<std::chrono::year_month_day> day;
  const ChatMessage* anchor = nullptr;  // the last message a next one may group with
  auto h = hidden.begin();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // Skipped before the day is looked at, so a hidden message adds no day row and leaves the
    // anchor alone.
    if (h != hidden.end() && *h == i) {
      ++h;
      continue;
    }
    const ChatMessage& m = messages[i];
    // The reference holds the message's address, so the rows are valid only while the
    // conversation's messages stay in place.
    const MessageRef ref{i, &m};
    const auto d = day_of(m.time);
    // The empty optional differs from every day, so the first shown message gets a day row too.
    // Clearing the anchor keeps groups from crossing a day.
    if (d != day) {
      rows.emplace_back(ViewRow::Day{d});
      day = d;
      anchor = nullptr;
    }
    const bool event = is_event_line(m);
    const bool grouped = !event && anchor && same_group(*anchor, m);
    std::visit(
        [&](const auto& k) {
          using T = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<T, MessageKind::Text> || std::is_same_v<T, MessageKind::Undecoded>) {
            if constexpr (std::is_same_v<T, MessageKind::Text>) {
              rows.emplace_back(ViewRow::Message{ref, grouped});
            } else {
              rows.emplace_back(ViewRow::Entry{info_entry(ref, k.text)});
            }
          } else if constexpr (std::is_same_v<T, MessageKind::Notice>) {
            rows.emplace_back(ViewRow::Notice{ref, grouped});
          } else if constexpr (std::is_same_v<T, MessageKind::Action>) {
            rows.emplace_back(ViewRow::Action{ref, grouped});
          } else if constexpr (std::is_same_v<T, MessageKind::Agent>) {
            if (auto landing = landing_entry(ref, k.message, grouped)) {
              rows.emplace_back(ViewRow::Landing{std::move(*landing)});
            } else {
              rows.push_back(agent_event_entry(ref, k.message, grouped));
            }
          } else if constexpr (std::is_same_v<T, MessageKind::Join> || std::is_same_v<T, MessageKind::Part> ||
                               std::is_same_v<T, MessageKind::Quit>) {
            // Extends the last row if it is a membership row, else starts one with this message's
            // time. A day row in between therefore starts a new one, and a nick that joins and
            // then leaves can stand in both lists.
            auto* run = rows.empty() ? nullptr : std::get_if<ViewRow::Membership>(&rows.back().value);
            if (!run) run = &std::get<ViewRow::Membership>(rows.emplace_back(ViewRow::Membership{{}, {}, m.time}).value);
            add_distinct(std::is_same_v<T, MessageKind::Join> ? run->joined : run->left, m.sender);
          } else if constexpr (std::is_same_v<T, MessageKind::Overlap>) {
            rows.emplace_back(ViewRow::Entry{overlap_entry(ref, k.nicks, k.paths)});
          } else if constexpr (std::is_same_v<T, MessageKind::Support>) {
            rows.emplace_back(ViewRow::Line{support_text(m.sender, k.tag, conversation.name), ref});
          } else {
            rows.emplace_back(ViewRow::Line{line_text(m), ref});
          }
        },
        m.kind.value);
    // An event line is never grouped; an agent one also ends the group.
    if (!event) {
      // A non-agent event line does not reach this, so the older anchor stays and chat on both
      // sides of that line can still group.
      anchor = &m;
    } else if (m.kind.agent()) {
      anchor = nullptr;
    }
  }
  rows = collapse_agent_runs(std::move(rows));
  mark_continuations(rows);
}

}  // namespace velk::chat
