#pragma once

// One IRC protocol message with IRCv3 message tags, in both directions.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::irc {

// What logs show in place of a secret.
inline constexpr std::string_view kHidden = "\xE2\x80\xA6";  // …

// Whether the byte continues a UTF-8 character (10xxxxxx).
constexpr bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

struct LineTag {
  std::string key;                   // as written; client-only tags keep their "+"
  std::optional<std::string> value;  // none without "=", empty for "key="

  bool operator==(const LineTag&) const = default;
};

struct Line {
  std::vector<LineTag> tags;          // in order, duplicates kept
  std::optional<std::string> source;  // the prefix without its ":"
  std::string command;                // upper-cased when parsed, as given when built
  std::vector<std::string> params;    // the trailing parameter is simply the last

  // Built lines usually get a tag or two (client, batch) before they go out.
  static constexpr std::size_t kTagRoom = 2;

  // A line without tags or source; the command is taken as given.
  template <class... P>
    requires(std::is_constructible_v<std::string, P &&> && ...)
  static Line make(std::string command, P&&... params) {
    Line line;
    line.tags.reserve(kTagRoom);
    line.command = std::move(command);
    line.params.reserve(sizeof...(P));
    (line.params.emplace_back(std::forward<P>(params)), ...);
    return line;
  }
  static Line make(std::string command, std::vector<std::string> params) {
    Line line;
    line.tags.reserve(kTagRoom);
    line.command = std::move(command);
    line.params = std::move(params);
    return line;
  }

  // The value of the first tag with exactly this key; none when that tag has
  // no value.
  [[nodiscard]] std::optional<std::string_view> tag(std::string_view key) const;

  // Success, or the fixed message of the first check that fails. A command
  // is letters or a three-digit numeric.
  [[nodiscard]] std::expected<void, std::string_view> validate() const;

  // The wire text without the line terminator.
  [[nodiscard]] std::string to_text() const;
  void append_text(std::string& out) const;

  // The text for logs, with passwords and SASL payloads hidden.
  [[nodiscard]] std::string log_text() const;

  bool operator==(const Line&) const = default;
};

struct TagView {
  std::string_view key;
  std::optional<std::string_view> value;
};

// A line over texts it does not own, for sending one without copying its
// parts; its text is that of the equal Line.
struct LineView {
  std::span<const TagView> tags;
  std::optional<std::string_view> source;
  std::string_view command;
  std::span<const std::string_view> params;

  [[nodiscard]] std::string to_text() const;
  void append_text(std::string& out) const;
};

// Parses one line of server text; none when it has no command or a second
// tag section.
std::optional<Line> parse_line(std::string_view text);

std::string unescape_tag_value(std::string_view value);
void escape_tag_value(std::string& out, std::string_view value);

}  // namespace velk::irc
