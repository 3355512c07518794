// Chat::handle_line: the order of work of every inbound line, and the
// handlers of PRIVMSG, NOTICE and TAGMSG.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "chat/handlers.hpp"
#include "velk/chat/body.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {
namespace {

namespace unicode = proto::unicode;
using irc::to_ascii_lowercase;
using proto::Event;

using detail::eq_ci;

using detail::param;

// The value is copied into a string of its own, so the result does not depend on how long the line
// lives.
std::optional<std::string> tag_text(const Line& line, std::string_view key) {
  auto v = line.tag(key);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

// The text of a PRIVMSG without its CTCP ACTION wrapping, for the copy that
// keeps formatting codes.
std::string_view unwrap_action(std::string_view text) {
  // The literal stands in two pieces because a hex escape runs on through every hex digit after
  // it: written as one, the A and C of ACTION would become part of \x01.
  constexpr std::string_view prefix = "\x01" "ACTION ";
  // The text must be longer than the prefix, so a bare prefix comes back unchanged. One closing
  // \x01 is taken off, and only when the prefix matched: "\x01ACTION waves\x01" gives "waves".
  if (text.size() > prefix.size() && text.starts_with(prefix)) {
    text.remove_prefix(prefix.size());
    if (text.ends_with('\x01')) text.remove_suffix(1);
  }
  return text;
}

// Takes the body by value so that its strings move into the message kind instead of being copied.
// handle_message returns on Ignored before it calls this, and the last return is there to give
// that alternative a result too.
MessageKind kind_of(Body body) {
  return std::visit(
      [](auto&& b) -> MessageKind {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, Body::Text>) return MessageKind::Text{std::move(b.text)};
        if constexpr (std::is_same_v<T, Body::Action>) return MessageKind::Action{std::move(b.text)};
        if constexpr (std::is_same_v<T, Body::Agent>) return MessageKind::Agent{std::move(b.message)};
        if constexpr (std::is_same_v<T, Body::Undecoded>) return MessageKind::Undecoded{std::move(b.text)};
        return MessageKind{};  // Ignored: never reached
      },
      std::move(body.value));
}

// Equal to a literal: the length first, then the bytes compared in place
// (a memcmp of a known length is inlined).
template <std::size_t N>
bool is_key(std::string_view key, const char (&literal)[N]) {
  // N counts the literal's closing zero: "time" has N = 5 and matches only keys of 4 bytes. The
  // length test also keeps memcmp from reading past the end of a shorter key.
  return key.size() == N - 1 && std::memcmp(key.data(), literal, N - 1) == 0;
}

// The tags a message reads, in one pass over the line's tags; each is the
// value of the first tag with its key, as Line::tag gives it. Held as
// pointers: a small record to clear for every message.
struct MessageTags {
  // Count is both the size of the array and index_of's answer for a key that is not read here.
  enum { Time, Msgid, Client, Reply, Count };
  // The pointers lead into the line's own tags, so the line must outlive this record and keep its
  // tags unchanged. handle_message moves text out of the parameters while it uses them, which
  // leaves the tags alone.
  std::array<const std::string*, Count> values{};

  explicit MessageTags(const Line& line) {
    unsigned seen = 0;
    for (const irc::LineTag& t : line.tags) {
      const std::size_t k = index_of(t.key);
      // Count must be sorted out first, as values has no element with that number. A key's bit is
      // set even when its tag has no value, so a first "time" without a value hides a later one
      // that has one.
      if (k == Count || (seen & (1u << k)) != 0) continue;
      seen |= 1u << k;
      if (t.value) values[k] = &*t.value;
    }
  }
  static std::size_t index_of(std::string_view key) {
    if (is_key(key, "time")) return Time;
    if (is_key(key, "msgid")) return Msgid;
    if (is_key(key, "+draft/reply")) return Reply;
    return key == vendor::CLIENT_TAG ? Client : Count;
  }
  [[nodiscard]] std::optional<std::string_view> view(std::size_t k) const {
    return values[k] ? std::optional<std::string_view>(*values[k]) : std::nullopt;
  }
  [[nodiscard]] std::optional<std::string> text(std::size_t k) const {
    return values[k] ? std::optional<std::string>(*values[k]) : std::nullopt;
  }
};

// A tag that is missing or does not parse gives the chat's clock. The last parsed tag is kept on
// the chat, so a run of lines with the same time text is parsed once; text and value must be set
// together, or the next equal tag would get the wrong time.
UtcTime time_of(const Chat& chat, std::optional<std::string_view> t) {
  if (t) {
    // An empty tag is not answered from the kept value; it goes on to the parser.
    if (!t->empty() && *t == chat.time_tag_seen) return chat.time_tag_value;
    if (auto parsed = proto::parse_rfc3339(*t)) {
      chat.time_tag_seen.assign(*t);
      chat.time_tag_value = *parsed;
      return *parsed;
    }
  }
  return chat.clock();
}

struct Route {
  enum class To { Ignore, Event, Channel, Direct } to = To::Ignore;
  // The conversation, or the event's who: a view into the line.
  std::string_view name;
};

}  // namespace

// ---- the order of work ----------------------------------------------------

struct InboundRow {
  // Compared whole and with case: "privmsg" would not find the PRIVMSG row.
  std::string_view command;
  // The line is the handler's to take parts from.
  std::vector<Line> (*handle)(Chat& chat, Line& line, bool history);
};

// Gives the member function the plain signature that a row's pointer needs.
static std::vector<Line> reply(Chat& c, Line& l, bool h) { return c.handle_reply(l, h); }

// One exact match per command; error numerics without a row of their own go
// to the reply handler; anything else is ignored.
// Membership lines replayed from history change nothing.
template <std::vector<Line> (*Handle)(Chat&, const Line&)>
static std::vector<Line> live(Chat& c, Line& l, bool h) {
  // The handler is a template argument, not a captured value, so each use in the table is an
  // ordinary function that fits the row's pointer type.
  return h ? std::vector<Line>{} : Handle(c, l);
}

static std::vector<Line> nick_row(Chat& c, Line& l, bool h) {
  // The tests run from left to right, so params[0] is read only when there is one. A NICK with no
  // new name, or an empty one, renames nobody.
  if (!h && !l.params.empty() && !l.params[0].empty()) c.rename_nick(source_nick(l.source), l.params[0], c.line_time(l));
  return {};
}

static std::vector<Line> redact_row(Chat& c, Line& l, bool) {
  const std::optional<RedactionRecord> record = parse_redaction(l);
  if (!record) return {};
  // Only the Redact alternative is acted on; for another kind of record nothing happens. The
  // second argument is true for a source without a "!": "irc.example" counts as the server,
  // "ada!u@host" does not.
  if (const auto* r = std::get_if<RedactionRecord::Redact>(&record->value)) {
    // A line without a source comes from the server too.
    c.handle_redact(*r, !l.source || l.source->find('!') == std::string::npos);
  }
  return {};
}

// Searched from the top and the first match wins, so a second row for a command would have no
// effect. The size is written out and must equal the number of rows: a larger one would add rows
// with an empty command and a null handler, which a line with an empty command would then call.
// PRIVMSG and NOTICE share one handler and differ in its second argument.
static const std::array<InboundRow, 35> kInbound = {{
    {"PRIVMSG", [](Chat& c, Line& l, bool h) { return c.handle_message(l, false, h); }},
    {"NOTICE", [](Chat& c, Line& l, bool h) { return c.handle_message(l, true, h); }},
    {"TAGMSG", [](Chat& c, Line& l, bool) { return c.handle_tagmsg(l); }},
    {"BATCH", [](Chat& c, Line& l, bool) { return c.handle_batch(l); }},
    {"CHATHISTORY", [](Chat& c, Line& l, bool) { return c.handle_chathistory(l); }},
    {"JOIN", live<&detail::handle_join>},
    {"PART", live<&detail::handle_part>},
    {"KICK", live<&detail::handle_kick>},
    {"QUIT", live<&detail::handle_quit>},
    {"NICK", nick_row},
    {"INVITE", [](Chat& c, Line& l, bool h) { return c.handle_invite(l, h); }},
    {"REDACT", redact_row},
    {"AWAY", reply},
    {"SETNAME", reply},
    {"301", reply},
    {"305", reply},
    {"306", reply},
    {"311", reply},
    {"317", reply},
    {"330", reply},
    {"352", reply},
    {"354", reply},
    {"353", reply},
    {"366", reply},
    {"322", reply},
    {"323", reply},
    {"METADATA", reply},
    {"761", reply},
    {"MARKREAD", reply},
    {"TOPIC", reply},
    {"332", reply},
    {"FAIL", reply},
    {"ERROR", reply},
    {"372", reply},
    {"422", reply},
}};

static std::vector<Line> handle_assembled(Chat& chat, Line& line);

// Takes the line by value because handlers move parts out of it. While a batch is open every line
// passes through the assembler, and one for which it gives nothing back goes no further.
std::vector<Line> Chat::handle_line(Line incoming) {
  // Without an open batch only a BATCH line can concern the assembler; the
  // others go on as they are, without a copy.
  if (multiline.open.empty() && std::string_view(incoming.command) != "BATCH") return handle_assembled(*this, incoming);
  std::optional<Line> assembled = line::assemble_multiline(multiline, incoming);
  if (!assembled) return {};
  return handle_assembled(*this, *assembled);
}

// The order matters. The account and the history bookkeeping are read from the line before the
// row's handler gets it, since the handler may take parts away, and held history is merged first
// so that the handler works on merged conversations. The read marker comes last, when the handler
// has made its changes.
static std::vector<Line> handle_assembled(Chat& chat, Line& line) {
  auto& accounts = chat.accounts;
  auto& history_batches = chat.history_batches;
  auto& history_records = chat.history_records;
  const std::string_view who = source_nick(line.source);
  // The first "account" and "batch" tags, as Line::tag finds them, in one pass.
  const irc::LineTag* account_tag = nullptr;
  const irc::LineTag* batch_tag = nullptr;
  for (const irc::LineTag& t : line.tags) {
    if (!account_tag && is_key(t.key, "account")) {
      account_tag = &t;
    } else if (!batch_tag && is_key(t.key, "batch")) {
      batch_tag = &t;
    }
  }
  // A tag without a value counts the same as no tag.
  const auto value_of = [](const irc::LineTag* t) {
    return t && t->value ? std::optional<std::string_view>(*t->value) : std::nullopt;
  };
  // The nick ends at a "!" when there is one.
  if (auto account = value_of(account_tag);
      account && !account->empty() && line.source && who.size() != line.source->size()) {
    // Usually known already and unchanged: then nothing is written, and a
    // nick without capitals is looked up as it stands.
    std::string lowered;
    // Keys in accounts are written in lower case. lowered stays empty when the nick has no
    // capitals, which the next line takes as the sign to use the nick itself: "Ada" is looked up
    // as "ada" through a new string, "ada" without one.
    if (std::ranges::any_of(who, [](char c) { return c >= 'A' && c <= 'Z'; })) lowered = to_ascii_lowercase(who);
    const std::string_view key = lowered.empty() ? who : std::string_view(lowered);
    if (auto known = accounts.find(key); known == accounts.end()) {
      accounts.emplace(std::string(key), std::string(*account));
    } else if (known->second != *account) {
      known->second = std::string(*account);
    }
  }
  const std::optional<std::string_view> batch = value_of(batch_tag);
  // A line in a batch that is not in history_batches is treated as live.
  const bool history = batch && history_batches.contains(*batch);
  // The messages of a history batch gather until another kind of line.
  if (chat.history_held && (!history || (line.command != "PRIVMSG" && line.command != "NOTICE")))
    detail::merge_held_history(chat);
  if (batch) {
    // Only lines with a msgid are counted, whatever their command, and they count even if the
    // handler drops them later, as handle_message does with a replayed line from histserv.
    // first_msgid keeps the first one met, and anchor_seen tells that the batch contained the
    // anchor itself.
    if (auto record = history_records.find(*batch); record != history_records.end()) {
      if (auto msgid = line.tag("msgid")) {
        HistoryBatch& b = record->second;
        ++b.count;
        if (!b.first_msgid) b.first_msgid = std::string(*msgid);
        if (b.anchor && *b.anchor == *msgid) b.anchor_seen = true;
      }
    }
  }

  std::vector<Line> out;
  bool handled = false;
  for (const InboundRow& row : kInbound) {
    if (row.command == line.command) {
      out = row.handle(chat, line, history);
      handled = true;
      break;
    }
  }
  // handled keeps a numeric that has its own row from reaching handle_reply a second time.
  if (!handled && is_error_numeric(line.command)) out = chat.handle_reply(line, history);
  // history_batches is a reference read after the handler ran, so a batch that the handler opened
  // or closed with this very line already counts.
  if (history_batches.empty()) detail::owe_read_marker(chat, chat.current);
  return out;
}

// The same test that handle_assembled makes, for handlers such as handle_tagmsg that are not
// passed its result.
bool Chat::is_history_line(const Line& line) const {
  auto batch = line.tag("batch");
  return batch && history_batches.contains(*batch);
}

// Shares the kept time tag with handle_message through time_of.
UtcTime Chat::line_time(const Line& line) const { return time_of(*this, line.tag("time")); }

// ---- PRIVMSG and NOTICE ---------------------------------------------------

std::vector<Line> Chat::handle_message(Line& line, bool notice, bool history) {
  // The sender, target and text are views into the line, as is the route's name later on. Nothing
  // they point to may be moved away before its last use.
  const std::string_view sender = source_nick(line.source);
  const bool from_me = eq_ci(sender, nick);
  // The nick ends at a "!" when there is one.
  const bool user_source = line.source && sender.size() != line.source->size();
  // Only replayed lines from histserv are dropped here; a live one goes on to be routed.
  if (history && eq_ci(sender, "histserv")) return {};
  const std::string_view target = param(line, 0);
  const std::string_view text = param(line, 1);

  Route route;
  if (irc::is_channel_name(target)) {
    // A PRIVMSG to a channel belongs to the channel whoever sent it. A notice does so only if its
    // source is a user; one from a server becomes an event without a name.
    route = (!notice || user_source) ? Route{Route::To::Channel, target} : Route{Route::To::Event, {}};
  } else {
    const bool service = irc::is_service_nick(sender) || irc::is_service_nick(target);
    // A line from this nick to a service leaves no trace, neither an event nor a conversation.
    if (service && from_me) return {};
    // Taken together: whatever comes from or goes to a service is an event, and so is a notice
    // from a server or to "*". The event is named after the sender only if that is a user.
    if ((notice && (!user_source || target == "*" || service)) || (!notice && service)) {
      route = Route{Route::To::Event, user_source ? sender : std::string_view()};
    } else {
      // A direct conversation is named after the other side. With the own nick ada, a line from
      // ada to bob and one from bob to ada both land in "bob".
      route = Route{Route::To::Direct, from_me ? target : sender};
    }
  }
  const MessageTags tags(line);
  const UtcTime time = time_of(*this, tags.view(MessageTags::Time));
  // This stands before the test for empty names because an event may have an empty name, for
  // example a server's notice.
  if (route.to == Route::To::Event) {
    record_event(time, std::string(route.name), strip_formatting(text));
    return {};
  }
  // No conversation is named by nothing, nor spoken in by nobody.
  if (sender.empty() || target.empty() || route.name.empty()) return {};

  // Printable ASCII needs no cleaning and holds no formatting: the line's
  // own text is taken.
  const bool plain = is_printable_ascii(text) && line.params.size() > 1;
  ChatMessage m;
  if (notice) {
    // The size test in plain is what allows params[1] here: an empty text counts as printable, so
    // the text alone does not prove that the line has a second parameter. After the move, text
    // must not be read again.
    m.kind = MessageKind::Notice{plain ? std::move(line.params[1]) : strip_formatting(text)};
  } else if (plain && !text.empty()) {
    // A printable text cannot hold the \x01 that opens a CTCP message, so Body::from_line can be
    // skipped. An empty text takes the branch below.
    m.kind = MessageKind::Text{std::move(line.params[1])};
  } else {
    Body body = Body::from_line(text);
    // A CTCP request such as "\x01VERSION\x01" ends here, before anything is recorded or a
    // conversation is opened.
    if (std::holds_alternative<Body::Ignored>(body.value)) return {};
    m.kind = kind_of(std::move(body));
  }
  m.sender.assign(sender);
  m.msgid = tags.text(MessageTags::Msgid);
  m.client = tags.text(MessageTags::Client);
  m.reply_to = tags.text(MessageTags::Reply);
  // A notice keeps its text as it came, since it is not read as an ACTION above either. For plain
  // text there are no codes to keep, and its characters have already been moved into the message.
  if (m.kind.text() && !plain) m.formatted = formatted_text(notice ? text : unwrap_action(text));
  m.time = time;
  m.history = history;

  const bool in_channel = route.to == Route::To::Channel;
  // Points into m.kind, as working does below, so neither may be used once m is moved or its kind
  // replaced.
  const proto::Message* agent = m.kind.agent();
  // Own lines are no mention and direct ones always are. In a channel the nick has to occur in the
  // text; of an agent's events only Text is searched, so a working report mentions nobody.
  if (!from_me) {
    if (!in_channel) {
      m.mention = true;
    } else if (const std::string* t = m.kind.text()) {
      m.mention = plain ? irc::mentions_ascii(*t, nick) : irc::mentions(*t, nick);
    } else if (agent) {
      if (const auto* body = agent->event.get<Event::Text>()) m.mention = irc::mentions(body->body, nick);
    }
  }

  const Event::Working* working = m.working();
  if (agent) {
    if (agent->name) {
      if (auto slug = proto::slugify(*agent->name)) agent_names.insert_or_assign(agent->session, std::move(*slug));
    }
    // Decides whether presence may change. It can become false only for working reports, which may
    // arrive late or be replayed.
    bool counts = true;
    if (working) {
      // A replayed report counts only if its sender is still in the conversation; otherwise
      // presence would show work by someone who has left.
      if (history) {
        const Conversation* c = conversation(route.name);
        counts = c && c->has_member(sender);
      }
      if (counts) {
        const std::pair<std::string, std::string> key{to_ascii_lowercase(route.name), to_ascii_lowercase(sender)};
        auto it = latest_working.find(key);
        // An older report must not replace a newer one: after one from 10:05, a replayed one from
        // 10:01 is refused and one from 10:06 is taken. An equal time passes, so the parts of one
        // report may share a time.
        counts = it == latest_working.end() || it->second <= time;
        if (counts) latest_working.insert_or_assign(key, time);
      }
    }
    if (counts) presence.apply_message(route.name, sender, *agent, time.unix_seconds_clamped());
  }

  if (working && in_channel && options.working_in_channels) {
    std::vector<PathOverlap> fresh;
    // The index is fetched before the reference below is taken, because ensure_conversation may
    // add to conversations.
    const std::size_t index = ensure_conversation(route.name, ConversationKind::Channel);
    Conversation& channel = conversations[index];
    // A replayed report leaves announced_overlaps alone and announces nothing.
    if (!history) {
      std::map<std::string, std::set<std::string>> now;
      for (auto& [path, nicks] : presence.overlaps(route.name)) {
        const auto old = channel.announced_overlaps.find(path);
        // Known means that all the nicks of now were announced for this path before. After {ada,
        // bob}, the same two are not news, but {ada, bob, cy} is. std::includes needs sorted
        // ranges, which the sets provide.
        const bool known = old != channel.announced_overlaps.end() &&
                           std::ranges::includes(old->second, std::set<std::string>(nicks.begin(), nicks.end()));
        // This copies the path and the nicks and so must come before they are moved into fresh.
        now.emplace(path, std::set<std::string>(nicks.begin(), nicks.end()));
        if (!known) fresh.emplace_back(std::move(path), std::move(nicks));
      }
      // Replaced as a whole: a path that stops overlapping is forgotten, and is announced again if
      // the overlap comes back.
      channel.announced_overlaps = std::move(now);
    }
    // A report that merge_working takes in adds no entry of its own. The overlap entries follow
    // after it, with the same time.
    if (!channel.merge_working(m)) channel.insert_message(std::move(m), options.max_messages);
    for (auto& [path, nicks] : fresh) {
      ChatMessage entry;
      entry.kind = MessageKind::Overlap{std::move(nicks), {std::move(path)}};
      entry.time = time;
      channel.insert_message(std::move(entry), options.max_messages);
    }
    return {};
  }

  if (!in_channel && is_own_agent(route.name)) {
    // A slash separates nick and session in a sub-conversation's name, so a session containing one
    // gets no sub-conversation. Those messages, and the watcher's, stay in the agent's main
    // conversation.
    if (!from_me && agent && !agent->session.empty() && agent->session != "watcher" &&
        agent->session.find('/') == std::string::npos) {
      const std::size_t index = ensure_sub_conversation(route.name, agent->session);
      record_message(index, std::move(m));
      return {};
    }
    // An own line such as "/agent s1 run the tests" is filed in that agent's s1 sub-conversation
    // as "run the tests". Only sub-conversations that exist are tried; without a match the whole
    // line goes to the main one.
    if (from_me && m.kind.get<MessageKind::Text>()) {
      for (std::size_t i = 0; i < conversations.size(); ++i) {
        const auto split = irc::split_session_name(conversations[i].name);
        if (!split || !eq_ci(split->first, route.name)) continue;
        if (auto rest = agent_command_text(*m.kind.text(), split->second)) {
          m.kind = MessageKind::Text{std::move(*rest)};
          // The formatted copy was made from the whole line, command included, and no longer fits
          // the shortened text.
          m.formatted.reset();
          record_message(i, std::move(m));
          return {};
        }
      }
    }
  }

  // Looked up before ensure_conversation, since afterwards a new conversation could not be told
  // from an old one.
  const std::optional<std::size_t> existing = detail::named_index(*this, route.name, false);
  const std::size_t index =
      existing ? *existing
               : ensure_conversation(route.name, in_channel ? ConversationKind::Channel : ConversationKind::Direct);
  record_message(index, std::move(m));
  // Only a direct conversation opened by this very message goes on to ask for its read marker.
  if (existing || in_channel) return {};
  const RegistrationSummary* summary = connection.summary();
  if (auto q = markread_query(connection, summary && summary->read_marker, route.name)) return {std::move(*q)};
  return {};
}

// ---- TAGMSG ---------------------------------------------------------------

std::vector<Line> Chat::handle_tagmsg(const Line& line) {
  const std::string_view sender = source_nick(line.source);
  const bool from_me = eq_ci(sender, nick);
  const std::string_view target = param(line, 0);
  const bool channel = irc::is_channel_name(target);

  // A typing tag settles the line: each path below returns, so support and reaction tags on the
  // same line are not read.
  std::optional<std::string_view> typing = line.tag("+typing");
  if (!typing) typing = line.tag("+draft/typing");
  if (typing) {
    if (from_me) return {};
    std::optional<std::string_view> session = line.tag(vendor::SESSION_TAG);
    // A session that is dropped here does not drop the notice; it then counts for the sender
    // alone.
    if (session && (session->empty() || session->find('/') != std::string_view::npos ||
                    !(channel || is_own_agent(sender)))) {
      session.reset();
    }
    // The key is "#dev" for a channel, "bob/s1" for an agent's session and "bob" for a plain
    // direct line.
    const std::string key = to_ascii_lowercase(
        channel ? std::string(target) : session ? fmt::format("{}/{}", sender, *session) : std::string(sender));
    std::vector<TyperEntry>& list = typers[key];
    // Removed first in every case: "done" then needs nothing more, and any other value puts the
    // typer back at the end, once and with a new time. That keeps the longest silent one in front,
    // which is the one to go when the list is full.
    remove_typer(list, sender, session);
    if (*typing != "done") {
      if (list.size() >= MAX_TYPERS) list.erase(list.begin());
      list.push_back(TyperEntry{std::string(sender),
                                session ? std::optional<std::string>(*session) : std::nullopt, line_time(line)});
    }
    return {};
  }

  if (auto value = line.tag(vendor::SUPPORT_TAG)) {
    const std::optional<proto::SupportTag> tag = proto::SupportTag::parse(*value);
    if (!tag) return {};
    const bool joined = std::holds_alternative<proto::SupportTag::Joined>(tag->value());
    const bool person = user_is_person();
    // A person skips Joined and handles the other kinds; anyone else handles Joined alone.
    if (person == joined) return {};
    std::string_view where;
    if (!person) {
      where = sender;
    } else if (is_guest(target)) {
      where = target;
    } else if (is_guest(sender)) {
      where = sender;
    } else {
      return {};
    }
    // Support entries go into direct conversations only, so a channel name cannot stand here.
    if (where.empty() || irc::is_channel_name(where)) return {};
    ChatMessage m;
    m.sender.assign(sender);
    m.msgid = tag_text(line, "msgid");
    m.kind = MessageKind::Support{*tag};
    m.time = line_time(line);
    m.history = is_history_line(line);
    insert_at(ensure_conversation(where, ConversationKind::Direct), std::move(m));
    return {};
  }

  const auto reply = line.tag("+draft/reply");
  std::optional<std::string_view> emoji = line.tag("+draft/react");
  if (!emoji) emoji = line.tag("+react");
  // Must be read before the fallback to the unreact tag fills emoji, or a removal would pass for
  // an addition.
  const bool add = emoji.has_value();
  if (!emoji) emoji = line.tag("+draft/unreact");
  if (!reply || !emoji) return {};
  // The other side of a direct line, as in handle_message: for an own reaction that is the target.
  const std::string_view named = channel || from_me ? target : sender;
  // The named conversation, then a direct peer's agent sub-conversations;
  // never any other conversation.
  Conversation* holder = nullptr;
  Conversation* named_conv = conversation(named);
  if (named_conv && named_conv->has_msgid(*reply)) holder = named_conv;
  // handle_message files messages of an agent's session under names like "bob/s1", so a reaction
  // from bob may belong to a message there.
  if (!holder && !irc::is_channel_name(named)) {
    for (Conversation& c : conversations) {
      const auto split = irc::split_session_name(c.name);
      if (split && eq_ci(split->first, named) && c.has_msgid(*reply)) {
        holder = &c;
        break;
      }
    }
  }
  // If no conversation holds the message, the named one still gets the reaction.
  if (!holder) holder = named_conv;
  if (holder) holder->react(*reply, sender, *emoji, add);
  return {};
}

}  // namespace velk::chat
