/*
 * Turns one timeline row into a MessageRowView, a value holding the themed elements and texts that
 * draw it. message_row checks the position and picks a builder by the row's alternative: day,
 * new-line, note and events rows are built from the row alone, while the others also need the
 * ChatMessage that the row points at. The AppView overload makes the RowContext, adds the selected
 * columns and hands over to the plain overload. Nothing is kept between calls, so a row is built
 * anew from the chat each time.
 */
#include "velk/desktop/view/message_row.hpp"

#include <fmt/format.h>

#include "boxes.hpp"
#include "velk/chat/line_text.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/desktop/selection/selection.hpp"
#include "velk/desktop/view/timeline_list.hpp"
#include "velk/desktop/time/labels.hpp"
#include "velk/proto/unicode.hpp"
#include "velk/theme/colors.hpp"
#include "velk/theme/tokens.hpp"

namespace velk::desktop::view {

namespace {

using detail::text_box;

// Adds up a whole day count from the Unix epoch, the seconds and the nanoseconds. Days 1 with
// seconds 3600 is 1970-01-02 01:00 UTC.
Instant instant_of(const chat::UtcTime& t) {
  using namespace std::chrono;
  return Instant(sys_days(days(t.days))) + seconds(t.seconds) + nanoseconds(t.nanos);
}

std::string clock_of(const chat::UtcTime& t) { return clock_label(instant_of(t)); }

theme::Element row_box(std::string id) {
  theme::Element e;
  e.id = std::move(id);
  e.role = theme::Role::None;
  return e;
}

// The kind and the expanded flag choose the glyph; warn changes only its colour.
theme::Element kind_glyph(std::uint8_t kind, bool expanded, bool warn) {
  theme::Element e = text_box(std::string(activity_glyph(kind, expanded)));
  e.text_size_rem = 0.8125f;
  e.text_color = warn ? theme::warning() : theme::muted();
  return e;
}

// The caption is a bare glyph, so the spoken name has to come in separately as the accessible
// label.
theme::Element tool(std::string id, std::string glyph, std::string name, float size) {
  theme::Element e;
  e.id = std::move(id);
  e.role = theme::Role::Button;
  e.accessible_label = std::move(name);
  e.padding_rem = {.top = 0.125f, .right = 0.375f, .bottom = 0.125f, .left = 0.375f};
  e.cursor = theme::Cursor::PointingHand;
  e.text_size_rem = size;
  e.caption = std::move(glyph);
  return theme::hover_bg_tint(std::move(e));
}

// Leaves the tooltip unset; activity_row fills it afterwards. Without with_actor the actor stays
// empty and the header starts at the label. A time of 14:05 becomes "· 14:05".
ActivityHeader activity_header(const chat::EventItem& record, bool with_actor, std::string label,
                               std::optional<std::string> time) {
  ActivityHeader h{.actor = std::nullopt, .tooltip = std::nullopt, .label = std::move(label), .time = std::nullopt};
  if (with_actor) {
    theme::Element actor = text_box(record.who);
    actor.id = "actor:" + record.who;
    actor.font_weight = 700;
    actor.text_color = theme::color(theme::current().text);
    h.actor = std::move(actor);
  }
  if (time) h.time = fmt::format("· {}", *time);
  return h;
}

// The id comes from the header text and not from the row position, so rows added above leave it
// unchanged. The header is worked out against today, so the id can change when today does.
MessageRowView day_row(const TimelineRow::Day& day, std::chrono::year_month_day today) {
  const std::string header = chat::day_header(day.date, today);
  theme::Element e = row_box("day:" + header);
  e.padding_rem = {.top = 0.875f, .right = 1, .bottom = 0.25f, .left = 1};
  e.text_size_rem = 0.6875f;
  e.text_color = theme::muted();
  e.caption = theme::Tokens::label(header);
  return {MessageRowView::Day{std::move(e)}};
}

// Shows a run of events as one clickable summary row. The key and the expanded flag are passed
// through from the timeline row; the folding itself is not decided here.
MessageRowView events_row(const TimelineRow::Events& events, std::size_t row, bool compact) {
  const chat::EventItem& s = events.summary;
  const std::string first = clock_of(s.start);
  const std::string last = clock_of(s.end);
  theme::Element container = row_box(fmt::format("events:{}", row));
  container.padding_rem = {.top = 0.125f, .right = 1, .bottom = 0.125f, .left = 1};
  container.cursor = theme::Cursor::PointingHand;
  MessageRowView::Events out{
      .container = theme::hover_bg_panel(std::move(container)),
      .key = events.key,
      .expanded = events.expanded,
      .left_time = compact ? std::optional(first) : std::nullopt,
      .glyph = kind_glyph(10, events.expanded, false),
      .header = activity_header(s, true, fmt::format("· {}", s.verb), std::nullopt),
      .time = std::nullopt,
  };
  // Compares the formatted clocks, not the instants, so a run that starts and ends under the same
  // label shows one time. 14:05 to 14:20 shows as "14:05–14:20". Compact rows show only the start,
  // on the left.
  if (!compact) out.time = first == last ? first : fmt::format("{}–{}", first, last);
  return {std::move(out)};
}

// The time comes from the message, everything else from the activity record.
MessageRowView activity_row(const TimelineRow::Activity& a, const chat::ChatMessage& m, std::size_t row,
                            bool compact) {
  const chat::EventItem& r = a.record;
  const auto kind = static_cast<std::uint8_t>(r.kind);
  // Overlap is the one kind drawn as a warning: it recolours the glyph and adds the bordered
  // highlight box below.
  const bool overlap = r.kind == chat::EntryKind::Overlap;
  const std::string time = clock_of(m.time);
  theme::Element container = row_box(fmt::format("message:{}", row));
  container.padding_rem = {.top = 0.125f, .right = 1, .bottom = 0.125f, .left = 1};
  // The time appears in exactly one place: on the left when compact, in the header otherwise. A
  // row that continues the one before drops the actor. An empty verb falls back to the word for
  // the kind with a leading dot, while a given verb is used as it stands.
  MessageRowView::Activity out{
      .container = theme::hover_bg_panel(std::move(container)),
      .left_time = compact ? std::optional(time) : std::nullopt,
      .glyph = kind_glyph(kind, false, overlap),
      .highlight = std::nullopt,
      .header = activity_header(r, !a.continues,
                                r.verb.empty() ? fmt::format("· {}", activity_word(kind)) : r.verb,
                                compact ? std::nullopt : std::optional(time)),
      .text = std::nullopt,
      .paths = std::nullopt,
  };
  // The session is a tooltip on the actor's name, so it is set only when that name is shown.
  if (out.header.actor) out.header.tooltip = r.session;
  if (overlap) {
    theme::Element box;
    box.role = theme::Role::None;
    box.padding_rem = {.top = 0.5f, .right = 0.5f, .bottom = 0.5f, .left = 0.5f};
    box.background = theme::with_opacity(theme::warning(), 0.08f);
    box.border_px = 2;
    box.border_color = theme::warning();
    out.highlight = std::move(box);
  }
  if (!r.text.empty()) {
    theme::Element text = text_box(r.text);
    text.text_size_rem = 0.8125f;
    text.text_color = theme::body();
    out.text = std::move(text);
  }
  if (!r.paths.empty()) out.paths = paths_line(r.paths);
  return {std::move(out)};
}

// Builds the rows drawn as full messages. The row must carry a message index, since it is
// dereferenced here unchecked; message_row has tested it before calling.
MessageRowView message_view(const RowContext& c, const TimelineRow& timeline_row, std::size_t row,
                            const chat::ChatMessage& m) {
  const auto* chat_row = timeline_row.get<TimelineRow::Chat>();
  const auto* post_row = timeline_row.get<TimelineRow::Post>();
  const bool action = timeline_row.get<TimelineRow::Action>() != nullptr;
  const bool continues = (chat_row && chat_row->continues) || (post_row && post_row->continues);

  MessageRowView::Message out;
  // The order decides: an action stays an action in compact mode, and compact wins over
  // continuation. A continued row in compact mode therefore has the Compact layout, though its top
  // padding below still follows the continuation.
  out.layout = action      ? MessageLayout::Action
               : c.compact ? MessageLayout::Compact
               : continues ? MessageLayout::Continuation
                           : MessageLayout::First;
  out.time = clock_of(m.time);
  out.nick = m.sender;
  out.msgid = m.msgid;
  out.message = *timeline_row.message();
  out.label = c.chat.sender_label(m);
  out.second = second_name(m);
  out.replies = m.reply_to.has_value();
  out.body = message_body(row, timeline_row, m, c.selected);

  if (action) {
    // An action without a sender gets no name at all. An agent's action is labelled with its
    // owner's name followed by its own.
    if (!m.sender.empty()) {
      std::optional<std::pair<std::string, std::string>> pair;
      if (auto agent = session::agent_owner_name(c.chat, m.sender)) pair.emplace(agent->owner, agent->name);
      out.action_name = name_label(m.sender, pair);
    }
  } else if (out.layout != MessageLayout::Continuation || c.compact) {
    // Only true continuations go without a sender line. Compact rows reach this even when they
    // continue the row above.
    out.sender = sender_line(c.chat, m, out.label);
  }
  if (chat_row && chat_row->sent_from && !c.compact) {
    out.sent_from = sent_from_footer(row, *chat_row->sent_from);
    // A continuation has no header line to hold the client name, so it has to be placed elsewhere.
    out.sent_from_in_header = !continues;
  }
  // Reactions are looked up by message id, so a message without one gets neither chips nor tools.
  if (m.msgid) {
    out.reactions = reaction_chips(c.chat.nick, row, c.conversation.reactions_of(*m.msgid));
    if (c.tools) out.tools = row_tools(row, c.recent_emoji);
  }

  theme::Element& box = out.container;
  box.id = fmt::format("message:{}", row);
  box.role = theme::Role::ListItem;
  box.accessible_label = out.label.title;
  box.padding_rem = {.top = action ? 0.1875f : continues ? 0.0625f : 0.5f, .right = 1, .bottom = 0.0625f, .left = 1};
  box = theme::hover_bg_panel(std::move(box));
  // Set after the hover style, and before the reply target so that a mention being replied to
  // takes the selected background but keeps its warning border.
  if (m.mention) {
    box.background = theme::with_opacity(theme::warning(), 0.08f);
    box.border_px = 2;
    box.border_color = theme::warning();
  }
  if (m.msgid && c.reply_target && *c.reply_target == *m.msgid) box.background = theme::selected();
  if (m.history) out.opacity = 0.8f;
  return {std::move(out)};
}

}  // namespace

// The emoji list is filled first because the buttons are made from it: the button with id
// "quick:7:1" stands for quick_emoji[1] on row 7.
RowTools row_tools(std::size_t row, std::span<const std::string> recent) {
  RowTools t;
  t.quick_emoji = quick_emoji(recent);
  t.quick = quick_reactions(row, t.quick_emoji);
  t.react = tool(fmt::format("react:{}", row), "😀", "Add a reaction", 0.9375f);
  t.reply = tool(fmt::format("reply:{}", row), "↩", "Reply", 0.875f);
  t.more = tool(fmt::format("more:{}", row), "⋯", "More", 0.875f);
  return t;
}

// Rows that need no message are settled first, so the index check further down applies only to
// activity and message rows. A position past the end gives Empty instead of failing.
MessageRowView message_row(const RowContext& c, std::span<const TimelineRow> rows, std::size_t row) {
  if (row >= rows.size()) return {MessageRowView::Empty{}};
  const TimelineRow& r = rows[row];
  if (const auto* day = r.get<TimelineRow::Day>()) return day_row(*day, c.today);
  if (r.get<TimelineRow::NewLine>()) {
    theme::Element e = row_box("new-line");
    e.padding_rem = {.top = 0.25f, .right = 1, .bottom = 0.25f, .left = 1};
    e.text_size_rem = 0.6875f;
    e.font_weight = 700;
    e.text_color = theme::color(theme::current().error);
    e.caption = "New";
    return {MessageRowView::NewLine{std::move(e)}};
  }
  if (const auto* note = r.get<TimelineRow::Note>()) {
    theme::Element e = row_box(fmt::format("note:{}", row));
    e.padding_rem = {.top = 0.125f, .right = 1, .bottom = 0.125f, .left = 1};
    e.text_size_rem = 0.75f;
    e.text_color = theme::muted();
    e.caption = note->text;
    return {MessageRowView::Note{std::move(e)}};
  }
  if (const auto* events = r.get<TimelineRow::Events>()) return events_row(*events, row, c.compact);
  const std::optional<std::size_t> index = r.message();
  // A row may have no index, or one past the end of the messages in this context; both draw as
  // Empty.
  if (!index || *index >= c.conversation.messages.size()) return {MessageRowView::Empty{}};
  const chat::ChatMessage& m = c.conversation.messages[*index];
  if (const auto* activity = r.get<TimelineRow::Activity>()) return activity_row(*activity, m, row, c.compact);
  return message_view(c, r, row, m);
}

MessageRowView message_row(const AppView& view, std::size_t row) {
  std::optional<RowContext> context = row_context(view);
  if (!context) return {MessageRowView::Empty{}};
  // The selection is turned into columns only for rows that have text, because the row's text size
  // is needed for it. Other rows leave the context's selected value as row_context made it.
  if (view.selection) {
    if (auto text = row_text(view.chat, view.rows(), row)) context->selected = view.selection->columns_in_row(row, text->size());
  }
  return message_row(*context, view.rows(), row);
}

}  // namespace velk::desktop::view
