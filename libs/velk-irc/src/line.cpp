/*
 * Converts IRC lines between wire text and the Line structure. parse_line() reads tags, source,
 * command and parameters in that order, and write_text() puts them back in the same order, with
 * tag values unescaped on the way in and escaped on the way out. Writing checks nothing, so
 * validate() is what tells whether a Line can be sent and read back unchanged in structure.
 * log_text() is the variant for logs, with credentials masked.
 */
#include "velk/irc/line.hpp"

#include <algorithm>
#include <cstring>

#include "velk/proto/unicode.hpp"

namespace velk::irc {
namespace {

// The explicit length is needed because the set starts with NUL, which would otherwise end the
// literal at once.
bool has_break_or_nul(std::string_view s) { return s.find_first_of(std::string_view("\0\r\n", 3)) != s.npos; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Letters, or a numeric of exactly three digits.
bool is_command(std::string_view c) {
  if (c.size() == 3 && is_digit(c[0]) && is_digit(c[1]) && is_digit(c[2])) return true;
  return !c.empty() && std::all_of(c.begin(), c.end(), is_ascii_letter);
}

std::size_t skip_spaces(std::string_view s, std::size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

// Matches service names such as NickServ or ChanServ in any letter case; log_text() uses it to
// decide what to hide.
bool ends_with_serv(std::string_view target) {
  if (target.size() < 4) return false;
  return proto::unicode::eq_ignore_ascii_case(target.substr(target.size() - 4), "serv");
}

}  // namespace

// Reverses escape_tag_value(). An unknown escape loses only its backslash, so "\q" becomes "q".
std::string unescape_tag_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == value.size()) break;  // a lone backslash at the end is dropped
    switch (value[i]) {
      case ':': out += ';'; break;
      case 's': out += ' '; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      default: out += value[i]; break;
    }
  }
  return out;
}

void escape_tag_value(std::string& out, std::string_view value) {
  constexpr std::string_view special("; \\\r\n");
  // Values without special characters are appended whole; otherwise the loop starts at the first
  // special one.
  std::size_t plain = value.find_first_of(special);
  out.append(value.substr(0, plain));
  if (plain == value.npos) return;
  for (char c : value.substr(plain)) {
    switch (c) {
      case ';': out += "\\:"; break;
      case ' ': out += "\\s"; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c; break;
    }
  }
}

// Returns nullopt for an empty line, for tags or a source with nothing after them, and for a
// missing command. For example, "@a=1;b :n privmsg #c :hi all" gives tag a with value "1", tag b
// without a value, source "n", command "PRIVMSG" and parameters "#c" and "hi all".
std::optional<Line> parse_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;

  Line line;
  std::size_t i = 0;
  if (text[0] == '@') {
    std::size_t end = text.find(' ');
    if (end == text.npos) return std::nullopt;
    std::string_view section = text.substr(1, end - 1);
    // One more than the number of semicolons is the most tags there can be, so the vector
    // allocates once.
    std::size_t count = 1;
    for (char c : section) count += c == ';';
    line.tags.reserve(count);
    while (!section.empty()) {
      std::size_t semi = section.find(';');
      std::string_view piece = section.substr(0, semi);
      section = semi == section.npos ? std::string_view() : section.substr(semi + 1);
      // Skips empty pieces, as in "a;;b".
      if (piece.empty()) continue;
      std::size_t eq = piece.find('=');
      LineTag& tag = line.tags.emplace_back();
      // A key without '=' leaves value unset, while "key=" stores an empty string; write_text()
      // keeps the two apart.
      if (eq == piece.npos) {
        tag.key.assign(piece);
      } else {
        tag.key.assign(piece.substr(0, eq));
        std::string_view raw = piece.substr(eq + 1);
        tag.value = raw.find('\\') == raw.npos ? std::string(raw) : unescape_tag_value(raw);
      }
    }
    i = skip_spaces(text, end);
    // A second tag section would be read back as the first.
    if (i == text.size() || text[i] == '@') return std::nullopt;
  }

  if (text[i] == ':') {
    std::size_t end = text.find(' ', i);
    if (end == text.npos) return std::nullopt;
    line.source.emplace(text.substr(i + 1, end - i - 1));
    i = skip_spaces(text, end);
  }

  std::size_t end = text.find(' ', i);
  if (end == text.npos) end = text.size();
  // Also catches a line that ends after its source, where i already equals the text size.
  if (end == i) return std::nullopt;
  line.command.assign(text.substr(i, end - i));
  // Commands are stored in upper case, which the exact comparisons in log_text() rely on.
  for (char& c : line.command)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  i = end == text.size() ? end : end + 1;

  while (true) {
    i = skip_spaces(text, i);
    // Trailing spaces end here and add no empty parameter; only a bare ':' does that.
    if (i == text.size()) break;
    if (text[i] == ':') {
      // After the colon the rest is one parameter, spaces and further colons included.
      line.params.emplace_back(text.substr(i + 1));
      break;
    }
    std::size_t stop = text.find(' ', i);
    if (stop == text.npos) stop = text.size();
    line.params.emplace_back(text.substr(i, stop - i));
    i = stop;
  }
  return line;
}

// The first tag with the key decides, even if a later duplicate has a value. A tag without a value
// gives nullopt, just like a missing one.
std::optional<std::string_view> Line::tag(std::string_view key) const {
  for (const LineTag& t : tags) {
    if (t.key != key) continue;
    if (!t.value) return std::nullopt;
    return std::string_view(*t.value);
  }
  return std::nullopt;
}

// Returns the reason for the first broken rule. Line breaks would split the text into several
// lines, and a space in the wrong place would shift the fields after it.
std::expected<void, std::string_view> Line::validate() const {
  if (!is_command(command))
    return std::unexpected("command must be one word");
  for (const std::string& p : params)
    if (has_break_or_nul(p)) return std::unexpected("parameters can't contain line breaks or NUL");
  if (params.size() >= 2) {
    // Stops before the last parameter, the only one write_text() can mark with ':'.
    for (std::size_t k = 0; k + 1 < params.size(); ++k) {
      const std::string& p = params[k];
      if (p.empty() || p[0] == ':' || p.find(' ') != p.npos)
        return std::unexpected("only the last parameter may be empty, start with ':' or contain spaces");
    }
  }
  for (const LineTag& t : tags) {
    if (t.key.empty() || t.key.find_first_of(std::string_view(" ;=\r\n\0", 6)) != t.key.npos)
      return std::unexpected("tag keys must be one word without '=' or ';'");
  }
  // Line breaks are fine in tag values because they get escaped, but NUL has no escape.
  for (const LineTag& t : tags)
    if (t.value && t.value->find('\0') != std::string::npos) return std::unexpected("tag values can't contain NUL");
  if (source && source->find_first_of(std::string_view(" \r\n\0", 4)) != std::string::npos)
    return std::unexpected("the source must be one word");
  return {};
}

namespace {

// The wire text of a Line or a LineView.
template <class L>
void write_text(const L& line, std::string& out) {
  if (!line.tags.empty()) {
    out += '@';
    for (std::size_t k = 0; k < line.tags.size(); ++k) {
      if (k) out += ';';
      out += line.tags[k].key;
      if (line.tags[k].value) {
        out += '=';
        escape_tag_value(out, *line.tags[k].value);
      }
    }
    out += ' ';
  }
  if (line.source) {
    out += ':';
    out += *line.source;
    out += ' ';
  }
  out += line.command;
  for (std::size_t k = 0; k < line.params.size(); ++k) {
    out += ' ';
    const std::string_view p = line.params[k];
    // The colon is added only where parsing needs it: "hi all" is written as ":hi all", and ":)"
    // as "::)", while "hi" stays bare.
    if (k + 1 == line.params.size() && (p.empty() || p[0] == ':' || p.find(' ') != p.npos)) out += ':';
    out += p;
  }
}

// The text in one block, sized before it is written.
template <class L>
std::string text_of(const L& line) {
  // Counts every separator and possible colon, so the reserve is enough unless escaping lengthens
  // a tag value; the string then simply grows.
  std::size_t size = line.command.size() + 2;
  for (const auto& t : line.tags) size += t.key.size() + (t.value ? t.value->size() + 2 : 1);
  if (line.source) size += line.source->size() + 2;
  for (const auto& p : line.params) size += p.size() + 2;
  std::string out;
  out.reserve(size);
  write_text(line, out);
  return out;
}

}  // namespace

void Line::append_text(std::string& out) const { write_text(*this, out); }
std::string Line::to_text() const { return text_of(*this); }
void LineView::append_text(std::string& out) const { write_text(*this, out); }
std::string LineView::to_text() const { return text_of(*this); }

std::string Line::log_text() const {
  if (command == "PASS") return "PASS " + std::string(kHidden);
  if (command == "AUTHENTICATE") {
    // These are the values shown in full, mechanism names and the one-character replies; any other
    // payload may hold credentials and is masked.
    static constexpr std::string_view kShown[] = {"+", "*", "PLAIN", "OAUTHBEARER", "IRCV3BEARER"};
    if (params.size() == 1)
      for (std::string_view s : kShown)
        if (params[0] == s) return to_text();
    return "AUTHENTICATE " + std::string(kHidden);
  }
  if ((command == "PRIVMSG" || command == "NOTICE") && params.size() >= 2 && ends_with_serv(params[0])) {
    // Messages to services often carry passwords, so only the target is kept: "PRIVMSG NickServ"
    // followed by kHidden in place of the text.
    Line shown{tags, source, command, {params[0]}};
    std::string out = shown.to_text();
    out += ' ';
    out += kHidden;
    return out;
  }
  return to_text();
}

}  // namespace velk::irc
