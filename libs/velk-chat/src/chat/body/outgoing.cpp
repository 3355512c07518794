/*
 * Turns composed text into the lines and batches to be sent. Chat::message_texts first normalizes
 * the line ends, then passes the text with the connection's multiline limits to outgoing_texts.
 * That picks one plain line when the text is short, multiline batches when limits are known, and
 * separate lines otherwise. Chat::message_count takes the same path, so its count follows the same
 * splitting.
 */
#include "velk/chat/outgoing.hpp"

#include "velk/chat/body.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/split.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {
namespace {

// Compared with the text after action wrapping, which adds 9 bytes: an action of 391 bytes just
// fits.
constexpr std::size_t kSingleLineBytes = 400;
// Leaves room for the action wrapper: 390 + 9 = 399 bytes, still within kSingleLineBytes.
constexpr std::size_t kChunkBytes = 390;

std::string action_form(std::string_view text) {
  std::string out = "\x01" "ACTION ";
  out += text;
  out += '\x01';
  return out;
}

// Line by line, blank lines skipped, long lines in chunks.
void append_lines(std::vector<OutgoingText>& out, std::string_view text, bool action) {
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == text.npos ? text.size() : lf + 1);
    if (proto::unicode::trim(line).empty()) continue;
    for (std::string& chunk : chunk_text(line, kChunkBytes))
      out.push_back({OutgoingText::Kind::Line, action ? action_form(chunk) : std::move(chunk)});
  }
}

}  // namespace

std::string normalize_composed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (c == '\0') continue;
    // Both "\r\n" and a lone "\r" become one newline, so "a\r\nb\rc" gives "a\nb\nc".
    if (c == '\r') {
      out += '\n';
      if (k + 1 < text.size() && text[k + 1] == '\n') ++k;
      continue;
    }
    out += c;
  }
  return out;
}

std::vector<OutgoingText> outgoing_texts(std::string_view text, bool action,
                                         const std::optional<irc::MultilineLimits>& limits) {
  std::vector<OutgoingText> out;
  std::string candidate = action ? action_form(text) : std::string(text);
  // Empty text passes this test and yields one empty Line.
  if (candidate.size() <= kSingleLineBytes && text.find('\n') == text.npos) {
    out.push_back({OutgoingText::Kind::Line, std::move(candidate)});
    return out;
  }
  if (!limits || action) {
    append_lines(out, text, action);
    return out;
  }
  for (std::string& part : split_message(text, limits->max_bytes, limits->max_lines)) {
    if (fits_multiline(part, limits->max_bytes, limits->max_lines))
      out.push_back({OutgoingText::Kind::Batch, std::move(part)});
    else
      append_lines(out, part, false);
  }
  return out;
}

std::vector<OutgoingText> Chat::message_texts(std::string_view text, bool action) const {
  const RegistrationSummary* summary = connection.summary();
  return outgoing_texts(normalize_composed(text), action, summary ? summary->multiline : std::nullopt);
}

std::size_t Chat::message_count(std::string_view text) const { return message_texts(text, false).size(); }

}  // namespace velk::chat
