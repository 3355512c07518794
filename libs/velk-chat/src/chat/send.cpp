/*
 * Turns composed text, replies, agent messages and files into IRC lines, and files a local copy of
 * each in its conversation. The send functions return the lines to their caller instead of writing
 * them to the connection. Each one builds its lines first and then calls echo_own, which adds the
 * copy unless the server echoes messages back. If lines are refused later, mark_unsent finds the
 * matching copies and flags them. Batch references come from a counter on the Chat.
 */
#include <algorithm>

#include <fmt/format.h>

#include "velk/chat/body.hpp"
#include "chat/handlers.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {
namespace {

bool has_batch_tag(const Line& line) {
  for (const auto& t : line.tags)
    if (t.key == "batch") return true;
  return false;
}

// A PRIVMSG outside a batch, or a batch opener.
bool opens_message(const Line& line) {
  // PRIVMSG lines inside a batch belong to its opener, so a message of many lines is tagged or
  // counted once. The "+" tells an opener from the line that closes the batch.
  if (line.command == "PRIVMSG") return !has_batch_tag(line);
  return line.command == "BATCH" && !line.params.empty() && line.params[0].starts_with('+');
}

}  // namespace

std::string detail::next_batch_reference(Chat& chat) {
  // The counter rises before it is used, so successive batches of one Chat get different
  // references.
  return fmt::format("{}{}", chat.options.name, ++chat.batch_counter);
}

std::vector<Line> Chat::outbound_lines(std::string_view target, std::string_view text, bool action) {
  std::vector<Line> lines;
  const RegistrationSummary* summary = connection.summary();
  // One composed text can become several messages, each either a single PRIVMSG or a multiline
  // batch.
  for (OutgoingText& t : message_texts(text, action)) {
    if (t.kind == OutgoingText::Kind::Line) {
      lines.push_back(Line::make("PRIVMSG", std::string(target), std::move(t.text)));
      continue;
    }
    // Without limits announced by the server, the default MultilineLimits apply.
    const irc::MultilineLimits limits = summary && summary->multiline ? *summary->multiline : irc::MultilineLimits{};
    const std::string reference = detail::next_batch_reference(*this);
    if (auto batch = line::send_multiline(reference, target, t.text, limits.max_bytes, limits.max_lines))
      lines.insert(lines.end(), std::make_move_iterator(batch->begin()), std::make_move_iterator(batch->end()));
  }
  if (options.client) {
    // Only openers carry the client tag; the remaining lines of a batch are left as built.
    for (Line& line : lines)
      if (opens_message(line)) line.tags.push_back({std::string(vendor::CLIENT_TAG), *options.client});
  }
  return lines;
}

void Chat::echo_own(std::string_view target, MessageKind body, std::optional<std::string> reply_to,
                    std::optional<std::string> formatted) {
  const RegistrationSummary* summary = connection.summary();
  // With echo on, the server sends the message back, and a local copy would show it twice.
  if (summary && summary->echo) return;
  ChatMessage m;
  m.sender = nick;
  m.client = options.client;
  m.reply_to = std::move(reply_to);
  m.formatted = std::move(formatted);
  m.kind = std::move(body);
  m.time = clock();
  // Offline the lines never leave: the copy says so.
  m.unsent = !connection.is_registered();
  const std::size_t index =
      ensure_conversation(target, irc::is_channel_name(target) ? ConversationKind::Channel : ConversationKind::Direct);
  insert_at(index, std::move(m));
}

std::size_t Chat::mark_unsent(const std::vector<Line>& refused) {
  std::vector<std::string> targets;
  for (const Line& line : refused) {
    if (!opens_message(line)) continue;
    std::string target;
    if (line.command == "BATCH") {
      // A batch opener holds reference, type and target in that order, so the target is the third
      // parameter.
      if (line.params.size() < 3) continue;
      target = line.params[2];
    } else {
      if (line.params.size() < 2) continue;
      target = line.params[0];
      // "/agent {session} {text}" to a machine: its sub-conversation.
      const std::string_view text = line.params[1];
      if (!irc::is_channel_name(target) && text.starts_with("/agent ")) {
        const std::string_view rest = text.substr(7);
        const std::size_t space = rest.find(' ');
        // Reverses what send does for sessions: "/agent s1 hello" sent to "box" was filed under
        // "box/s1". If no space follows the session, the rest of the text is the session name.
        target += "/" + std::string(rest.substr(0, space));
      }
    }
    // Each conversation is handled once per call, however many refused lines name it, and names
    // differing only in ASCII case count as the same.
    const bool seen = std::any_of(targets.begin(), targets.end(),
                                  [&](const std::string& t) { return proto::unicode::eq_ignore_ascii_case(t, target); });
    if (!seen) targets.push_back(std::move(target));
  }
  std::size_t marked = 0;
  for (const std::string& target : targets) {
    Conversation* c = conversation(target);
    if (!c) continue;
    for (auto it = c->messages.rbegin(); it != c->messages.rend(); ++it) {
      // Searches from the newest message for an own one without a msgid, which is how echo_own
      // leaves its copies.
      if (it->msgid || !proto::unicode::eq_ignore_ascii_case(it->sender, nick)) continue;
      if (!it->unsent) {
        it->unsent = true;
        ++c->changes;
        ++marked;
      }
      // Stops at the first candidate even if it was already flagged, for instance by echo_own
      // while offline. Such a message is not counted again, and older ones stay untouched.
      break;
    }
  }
  return marked;
}

std::vector<Line> Chat::send(std::string_view target, std::string_view composed, bool action) {
  const std::string text = normalize_composed(composed);
  // Sending ends the typing record for this target; the key is the lower-cased name.
  typing_sent.erase(irc::to_ascii_lowercase(target));
  if (const auto sub = irc::split_session_name(target)) {
    const auto [peer, session] = *sub;
    // The wire form goes to the peer with the session in its text, while the copy is filed under
    // the full target without the "/agent" prefix.
    std::vector<Line> lines = outbound_lines(peer, fmt::format("/agent {} {}", session, text), false);
    echo_own(target, MessageKind::Text{strip_formatting(text)}, std::nullopt, std::nullopt);
    return lines;
  }
  std::vector<Line> lines = outbound_lines(target, text, action);
  MessageKind body = action ? MessageKind(MessageKind::Action{strip_formatting(text)})
                            : MessageKind(MessageKind::Text{strip_formatting(text)});
  echo_own(target, std::move(body), std::nullopt, formatted_text(text));
  return lines;
}

std::vector<Line> Chat::send_reply(std::string_view target, std::string_view msgid, std::string_view composed) {
  const std::string text = normalize_composed(composed);
  std::vector<Line> lines = outbound_lines(target, text, false);
  // Only the first message gets the reply tag, even when the text was cut into several.
  for (Line& line : lines) {
    if (!opens_message(line)) continue;
    line.tags.push_back({"+draft/reply", std::string(msgid)});
    break;
  }
  echo_own(target, MessageKind::Text{strip_formatting(text)}, std::string(msgid), formatted_text(text));
  return lines;
}

std::vector<Line> Chat::send_message(std::string_view target, const proto::Message& message) {
  std::vector<Line> lines;
  if (auto action = message.to_action()) {
    lines.push_back(Line::make("PRIVMSG", std::string(target), std::move(*action)));
  } else if (const RegistrationSummary* summary = connection.summary(); summary && summary->multiline) {
    const irc::MultilineLimits limits = *summary->multiline;
    // The server's limit is 64-bit, so it is capped before the cast; on a platform with a narrower
    // size_t a large limit would otherwise wrap to a small one.
    if (auto within = message.to_action_within(static_cast<std::size_t>(
            std::min<std::uint64_t>(limits.max_bytes, std::numeric_limits<std::size_t>::max())))) {
      const std::string reference = detail::next_batch_reference(*this);
      if (auto batch = line::send_multiline(reference, target, *within, limits.max_bytes, limits.max_lines))
        lines = std::move(*batch);
    }
  }
  // No lines means that neither the action form nor a batch worked out, so the event goes as plain
  // text. send files its own copy, hence the return before echo_own.
  if (lines.empty()) return send(target, message.event.text(), false);
  echo_own(target, MessageKind::Agent{message}, std::nullopt, std::nullopt);
  return lines;
}

std::vector<Line> Chat::send_file(std::string_view target, std::string_view session, const proto::File& file) {
  // A file travels as an ordinary event, so it takes the same route and the same plain-text
  // fallback as other messages.
  proto::Message message;
  message.v = 1;
  message.session = std::string(session);
  message.event = proto::Event(file);
  return send_message(target, message);
}

}  // namespace velk::chat
