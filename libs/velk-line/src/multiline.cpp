/*
 * Converts between one text with line feeds and a draft/multiline batch, in both directions.
 * Sending splits the text at each line feed, cuts long lines with piece_size and gives up as a
 * whole at the first bad piece or passed limit. Receiving is a state machine over the assembler's
 * map: an opener adds an entry, members tagged with its reference add to the text, and a closer, a
 * passed limit, a reused reference or one opener too many moves the entry out through deliver.
 */
#include "velk/line/multiline.hpp"

#include <algorithm>

namespace velk::line {
namespace {

using irc::is_continuation;

// The batch as one message: PRIVMSG or NOTICE to its target with the text
// collected, the opener's tags and the first member's source.
Line deliver(PendingMultiline pending) {
  // With no member taken there is no command and no text, which gives an empty PRIVMSG.
  Line merged = Line::make(pending.command.value_or("PRIVMSG"), std::move(pending.target), std::move(pending.text));
  merged.tags = std::move(pending.opening.tags);
  // The opener often comes from the server itself, so its source serves only when no member taken
  // had one.
  merged.source = pending.source ? std::move(pending.source) : std::move(pending.opening.source);
  return merged;
}

}  // namespace

std::size_t piece_size(std::string_view rest) {
  if (rest.size() <= kPieceBytes) return rest.size();
  // rest[n] is the first byte left out, so the cut may stand once that byte starts a character.
  // With 399 ASCII bytes and then a two-byte character, rest[400] is a continuation byte and n
  // falls to 399.
  std::size_t n = kPieceBytes;
  while (n > 0 && is_continuation(rest[n])) --n;
  // When no boundary is found the cut falls at kPieceBytes regardless; a size of 0 would keep
  // send_multiline's loop from advancing.
  return n == 0 ? kPieceBytes : n;
}

MultilineAssembler::MultilineAssembler(std::optional<MultilineLimits> server) {
  // Without server limits the member's default, kAssumedLimits, stays. A server naming 2,000,000
  // bytes is held to 1,048,576.
  if (server)
    limits = {.max_bytes = std::min(server->max_bytes, kMostHeld.max_bytes),
              .max_lines = std::min(server->max_lines, kMostHeld.max_lines)};
}

std::optional<std::vector<Line>> send_multiline(std::string_view reference, std::string_view target,
                                                std::string_view text, std::uint64_t max_bytes,
                                                std::uint64_t max_lines) {
  std::vector<Line> out;
  out.push_back(Line::make("BATCH", "+" + std::string(reference), "draft/multiline", target));
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  while (true) {
    std::size_t lf = text.find('\n');
    std::string_view rest = text.substr(0, lf);
    bool concat = false;
    // The body runs at least once, so an empty text line still becomes a piece: "a\n\n" gives "a"
    // and two empty ones.
    do {
      std::size_t n = piece_size(rest);
      Line piece = Line::make("PRIVMSG", target, rest.substr(0, n));
      piece.tags.push_back({"batch", std::string(reference)});
      // Marks a piece that continues the same text line, so that the receiver joins it without a
      // line feed.
      if (concat) piece.tags.push_back({"draft/multiline-concat", std::nullopt});
      if (!piece.validate()) return std::nullopt;
      bytes += n;
      ++lines;
      // Reaching a limit exactly is allowed. Line feeds add no bytes, and each piece counts as a
      // line, even one cut from a longer line.
      if (bytes > max_bytes || lines > max_lines) return std::nullopt;
      out.push_back(std::move(piece));
      rest.remove_prefix(n);
      concat = true;
    } while (!rest.empty());
    if (lf == text.npos) break;
    text.remove_prefix(lf + 1);
  }
  out.push_back(Line::make("BATCH", "-" + std::string(reference)));
  return out;
}

std::optional<Line> assemble_multiline(MultilineAssembler& assembler, const Line& line) {
  if (line.command == "BATCH") {
    const auto& p = line.params;
    if (p.size() >= 3 && p[1] == "draft/multiline" && p[0].starts_with('+')) {
      PendingMultiline pending;
      pending.opening = line;
      pending.target = p[2];
      pending.order = assembler.opened++;
      std::optional<Line> out;
      // The new entry is made before room is found for it, so the size checked below already
      // includes it.
      auto [it, fresh] = assembler.open.try_emplace(p[0].substr(1));
      if (!fresh) {
        out = deliver(std::move(it->second));
      } else if (assembler.open.size() > kMaxOpenBatches) {
        auto oldest = assembler.open.begin();
        // Skips the entry just made, whose order is still the default 0 and would pass for the
        // oldest.
        for (auto o = assembler.open.begin(); o != assembler.open.end(); ++o)
          if (o != it && (oldest == it || o->second.order < oldest->second.order)) oldest = o;
        out = deliver(std::move(oldest->second));
        assembler.open.erase(oldest);
        it = assembler.open.find(p[0].substr(1));
      }
      it->second = std::move(pending);
      return out;
    }
    if (!p.empty() && p[0].starts_with('-')) {
      auto it = assembler.open.find(p[0].substr(1));
      if (it == assembler.open.end()) return line;
      PendingMultiline pending = std::move(it->second);
      assembler.open.erase(it);
      return deliver(std::move(pending));
    }
    return line;
  }
  // With nothing open no tag can match, so ordinary traffic skips the search.
  if (assembler.open.empty()) return line;
  std::optional<std::string_view> ref;
  for (const auto& t : line.tags) {
    if (t.key == "batch") {
      // A batch tag without a value names no batch, and the line passes through.
      if (t.value) ref = *t.value;
      break;
    }
  }
  if (!ref) return line;
  auto it = assembler.open.find(std::string(*ref));
  if (it == assembler.open.end()) return line;
  PendingMultiline& pending = it->second;
  // Lines of other commands inside an open batch are swallowed: they reach neither the text nor
  // the counts.
  if (line.command != "PRIVMSG" && line.command != "NOTICE") return std::nullopt;
  if (!pending.command) pending.command = line.command;
  if (line.command != *pending.command) return std::nullopt;
  // The first member gets no separator, whether or not it carries the concat tag.
  if (!pending.first) {
    bool concat = false;
    for (const auto& t : line.tags) concat = concat || t.key == "draft/multiline-concat";
    if (!concat) pending.text += '\n';
  }
  if (line.params.size() >= 2) {
    pending.text += line.params[1];
    pending.bytes += line.params[1].size();
  }
  ++pending.lines;
  pending.first = false;
  if (!pending.source && line.source) pending.source = line.source;
  // The member that passes the limit is already in the text, so a limit of 3 lines delivers a
  // message of 4.
  if (pending.bytes <= assembler.limits.max_bytes && pending.lines <= assembler.limits.max_lines) return std::nullopt;
  // Ended where it passed a limit; later members pass on as lines of their own.
  PendingMultiline full = std::move(pending);
  // `pending` refers into this entry, so its contents had to be moved out before the erase.
  assembler.open.erase(it);
  return deliver(std::move(full));
}

}  // namespace velk::line
