/*
 * Turns the chat model's grouped entries into the rows the timeline shows. The chat library does
 * the grouping, build_timeline_row maps one entry to one row, and activity_row decides whether an
 * event appears as a post, a chat message or an activity. Rows refer to messages by index, so they
 * belong to one state of the conversation. RowCursor carries each sender's latest label between
 * calls, so entries must be built in timeline order with the same cursor.
 */
#include "velk/desktop/timeline/rows.hpp"

#include <fmt/format.h>

#include "velk/desktop/time/labels.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {
namespace {

using chat::ViewRow;
using E = proto::Event;

bool is_service(std::string_view nick) { return irc::nick_kind(nick) == irc::NickKind::App; }

std::uint8_t landing_state(chat::LandingStatus status) {
  switch (status) {
    case chat::LandingStatus::Landed:
      return static_cast<std::uint8_t>(ActivityKind::Landed);
    case chat::LandingStatus::Failed:
      return static_cast<std::uint8_t>(ActivityKind::LandingFailed);
    case chat::LandingStatus::Blocked:
      return static_cast<std::uint8_t>(ActivityKind::LandingBlocked);
    case chat::LandingStatus::Other:
      // Other leaves the switch and ends as NO_STATE, so such a post shows no landing state.
      break;
  }
  return TimelineRow::Post::NO_STATE;
}

// The label to show on a plain message, and the sender's latest label kept.
std::optional<std::string> sent_from(const chat::ChatMessage& m, bool continues, RowCursor& cursor) {
  // A reference into the cursor's map, created empty for a new sender. Lowering the name lets Bob
  // and bob share one entry.
  std::optional<std::string>& latest = cursor.labels[proto::unicode::ascii_lower(m.sender)];
  // The stored label is replaced even by none. If a sender's messages carry A, none and A, the
  // third shows A again although it continues the group.
  std::optional<std::string> previous = std::exchange(latest, m.client.optional());
  if (!latest) return std::nullopt;
  // A repeated label is hidden only within a group; the first message of a new group shows it
  // again.
  if (continues && previous == latest) return std::nullopt;
  return latest;
}

TimelineRow activity_row(const chat::ViewEvent& event, const chat::Chat& chat) {
  const chat::ChatMessage& m = *event.message;
  const proto::Message* agent = m.kind.agent();
  const E::Text* text = agent ? agent->event.get<E::Text>() : nullptr;
  if (event.item.kind == ActivityKind::Info && text) {
    if (is_service(m.sender)) {
      // Text from a service sender is passed on as it is, without markdown rendering.
      return TimelineRow::Post{event.item.text, std::nullopt, event.message.index, event.continued,
                               TimelineRow::Post::NO_STATE};
    }
    // An addressed message is built from the item's text with the arrow in front, any other from
    // the event's full body.
    chat::RichText body = event.item.addressed ? arrow_prefixed_text(*event.item.addressed, event.item.text)
                                               : chat::render_markdown(text->body);
    return TimelineRow::Chat{std::nullopt, session::agent_display_text(std::move(body), chat), event.message.index,
                             event.continued};
  }
  return TimelineRow::Activity{event.item, event.title, event.message.index, event.continued};
}

}  // namespace

// Day, Events, Note and NewLine rows belong to no single message and give none. Placing the
// divider and choosing remeasures both rely on this.
std::optional<std::size_t> TimelineRow::message() const {
  if (const auto* r = get<Chat>()) return r->message;
  if (const auto* r = get<Action>()) return r->message;
  if (const auto* r = get<Activity>()) return r->message;
  if (const auto* r = get<Post>()) return r->message;
  return std::nullopt;
}

// Action and Activity rows carry a message index too but do not count here, so they do not raise
// the number of new messages below.
bool TimelineRow::is_message_row() const { return get<Chat>() || get<Post>(); }

std::chrono::year_month_day local_day(const chat::UtcTime& time) {
  using namespace std::chrono;
  const Instant t = Instant(sys_days(days(time.days))) + seconds(time.seconds) + nanoseconds(time.nanos);
  // The shift to local time comes before the flooring, so the day is the local one: 02:00 UTC at
  // five hours behind falls on the previous day.
  return year_month_day(floor<days>(to_local_time(t)));
}

std::vector<TimelineEntry> group_timeline(const chat::Conversation& conversation, const chat::DayOf& day_of) {
  return chat::timeline_rows(conversation, day_of);
}

void group_timeline(const chat::Conversation& conversation, const chat::DayOf& day_of,
                    std::vector<TimelineEntry>& entries) {
  chat::timeline_rows(conversation, day_of, entries);
}

// Gives none for a group, because conversation_rows writes the run's header itself and feeds the
// inner entries through here one by one.
std::optional<TimelineRow> build_timeline_row(const TimelineEntry& entry, const chat::Chat& chat, RowCursor& cursor) {
  return std::visit(
      [&](const auto& e) -> std::optional<TimelineRow> {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ViewRow::Day>) {
          return TimelineRow::Day{e.day};
        } else if constexpr (std::is_same_v<T, ViewRow::Message>) {
          const chat::ChatMessage& m = *e.message;
          return TimelineRow::Chat{sent_from(m, e.grouped, cursor), session::agent_display_text(m.rich_text(), chat),
                                   e.message.index, e.grouped};
        } else if constexpr (std::is_same_v<T, ViewRow::Notice>) {
          // Notices and files get neither label nor text, and they leave the sender's stored label
          // untouched.
          return TimelineRow::Chat{std::nullopt, std::nullopt, e.message.index, e.grouped};
        } else if constexpr (std::is_same_v<T, ViewRow::File>) {
          return TimelineRow::Chat{std::nullopt, std::nullopt, e.message.index, e.continued};
        } else if constexpr (std::is_same_v<T, ViewRow::Action>) {
          return TimelineRow::Action{e.message.index};
        } else if constexpr (std::is_same_v<T, ViewRow::Entry>) {
          return activity_row(e.event, chat);
        } else if constexpr (std::is_same_v<T, ViewRow::Membership>) {
          return TimelineRow::Note{chat::membership_summary(e.joined, e.left)};
        } else if constexpr (std::is_same_v<T, ViewRow::Landing>) {
          const chat::LandingRecord& l = e.landing;
          return TimelineRow::Post{std::string(chat::landing_text(l)), l.first_part, l.message.index, l.continued,
                                   landing_state(l.status)};
        } else if constexpr (std::is_same_v<T, ViewRow::Line>) {
          return TimelineRow::Note{e.text};
        } else {
          // A new kind of entry stops the build here until it gets a branch of its own, instead of
          // silently losing its row.
          static_assert(std::is_same_v<T, ViewRow::Group>);
          return std::nullopt;
        }
      },
      entry.value);
}

// Puts an arrow and the addressee, as a handle span, before the rendered text: bob and "done" read
// as "→ bob done".
chat::RichText arrow_prefixed_text(std::string_view addressee, std::string_view text) {
  chat::RichText rich = chat::render_markdown(text);
  std::vector<chat::RichSpan> prefix(3);
  prefix[0].text = "\u2192 ";
  prefix[1].kind = chat::SpanKind::Handle;
  prefix[1].target = prefix[1].text = addressee;
  prefix[2].text = " ";
  // A leading paragraph takes the prefix into its own line. Empty text, or text that starts with
  // another kind of block, gets a separate paragraph in front.
  auto* first = rich.empty() ? nullptr : std::get_if<chat::RichBlock::Paragraph>(&rich.front().value);
  if (first) {
    first->spans.insert(first->spans.begin(), prefix.begin(), prefix.end());
    return rich;
  }
  chat::RichText out;
  out.reserve(rich.size() + 1);
  out.emplace_back(chat::RichBlock::Paragraph{std::move(prefix)});
  std::ranges::move(rich, std::back_inserter(out));
  return out;
}

// Identifies a run by its first message, so its expanded state survives a rebuild and later
// additions at its end. A run that is empty or starts with an entry without a message gets an
// empty key.
std::string run_key(const chat::ViewRow::Group& run) {
  const chat::ChatMessage* first = run.rows.empty() ? nullptr : run.rows.front().message();
  if (!first) return {};
  if (first->msgid) return *first->msgid;
  // Without a message id, time and sender stand in. Nanoseconds are padded to nine digits, so 42
  // is written as 000000042.
  return fmt::format("{}.{:09} {}", first->time.unix_seconds(), first->time.nanos, first->sender);
}

}  // namespace velk::desktop
