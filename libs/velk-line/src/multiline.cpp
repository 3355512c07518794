#include "velk/line/multiline.hpp"

namespace velk::line {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest prefix of at most `limit` bytes ending on a character boundary.
std::size_t cut_at(std::string_view s, std::size_t limit) {
  std::size_t n = limit;
  while (n > 0 && is_continuation(s[n])) --n;
  return n == 0 ? limit : n;
}

}  // namespace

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
    do {
      std::size_t n = rest.size() > kPieceBytes ? cut_at(rest, kPieceBytes) : rest.size();
      Line piece = Line::make("PRIVMSG", target, rest.substr(0, n));
      piece.tags.push_back({"batch", std::string(reference)});
      if (concat) piece.tags.push_back({"draft/multiline-concat", std::nullopt});
      if (!piece.validate()) return std::nullopt;
      bytes += n;
      ++lines;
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
      assembler.open.insert_or_assign(p[0].substr(1), std::move(pending));
      return std::nullopt;
    }
    if (!p.empty() && p[0].starts_with('-')) {
      auto it = assembler.open.find(p[0].substr(1));
      if (it == assembler.open.end()) return line;
      PendingMultiline pending = std::move(it->second);
      assembler.open.erase(it);
      Line merged = Line::make(pending.command.value_or("PRIVMSG"), std::move(pending.target),
                               std::move(pending.text));
      merged.tags = std::move(pending.opening.tags);
      merged.source = pending.source ? std::move(pending.source) : std::move(pending.opening.source);
      return merged;
    }
    return line;
  }
  if (assembler.open.empty()) return line;
  std::optional<std::string_view> ref;
  for (const auto& t : line.tags) {
    if (t.key == "batch") {
      if (t.value) ref = *t.value;
      break;
    }
  }
  if (!ref) return line;
  auto it = assembler.open.find(std::string(*ref));
  if (it == assembler.open.end()) return line;
  PendingMultiline& pending = it->second;
  if (line.command != "PRIVMSG" && line.command != "NOTICE") return std::nullopt;
  if (!pending.command) pending.command = line.command;
  if (line.command != *pending.command) return std::nullopt;
  if (!pending.first) {
    bool concat = false;
    for (const auto& t : line.tags) concat = concat || t.key == "draft/multiline-concat";
    if (!concat) pending.text += '\n';
  }
  if (line.params.size() >= 2) pending.text += line.params[1];
  pending.first = false;
  if (!pending.source && line.source) pending.source = line.source;
  return std::nullopt;
}

}  // namespace velk::line
