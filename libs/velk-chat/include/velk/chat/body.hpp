#pragma once

// Message bodies from IRC texts, formatting codes, chunking of outgoing text,
// and the small functions of attachments and hover texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velk/proto/event.hpp"
#include "velk/proto/message.hpp"

namespace velk::chat {

struct Body {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Action {
    std::string text;
    bool operator==(const Action&) const = default;
  };
  struct Agent {
    proto::Message message;
    bool operator==(const Agent&) const = default;
  };
  struct Undecoded {
    std::string text;
    bool operator==(const Undecoded&) const = default;
  };
  struct Ignored {
    bool operator==(const Ignored&) const = default;
  };
  using Variant = std::variant<Text, Action, Agent, Undecoded, Ignored>;

  Variant value;

  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Body>)
  Body(T&& v) : value(std::forward<T>(v)) {}

  // The body of a PRIVMSG text.
  static Body from_line(std::string_view text);
  bool operator==(const Body&) const = default;
};

// Without IRC formatting codes (colours with their digits) and control
// characters; a tab becomes a space, line feeds stay.
std::string strip_formatting(std::string_view text);
// Space to "~" only: a text that every cleaning keeps as it is.
bool is_printable_ascii(std::string_view text);
// A clean copy keeping the formatting codes, when the text holds one.
std::optional<std::string> formatted_text(std::string_view text);
// Pieces of at most `limit` bytes (at least 4), cut at spaces where one is
// near, never inside a character; never an empty piece but for the empty text.
std::vector<std::string> chunk_text(std::string_view text, std::size_t limit);
// The rest of an own "/agent <session> …" command for that session.
std::optional<std::string> agent_command_text(std::string_view text, std::string_view session);

enum class MediaKind : std::uint8_t { Image = 0, Video = 1, Text = 2, Other = 3 };

std::string file_name_from_url(const proto::File& file);
// The size shown in a box, never enlarged; none without both dimensions.
std::optional<std::pair<std::uint32_t, std::uint32_t>> fit_size(std::optional<std::uint32_t> width,
                                                                std::optional<std::uint32_t> height,
                                                                std::uint32_t box_width, std::uint32_t box_height);
MediaKind mime_kind(const proto::File& file);
std::uint32_t thumbnail_bucket(std::uint32_t size);
std::string thumbnail_url(const proto::File& file, std::uint32_t size);
// 999 B, 1.5 KB, 12 MB.
std::string human_size(std::uint64_t bytes);

// "Agent of <owner>, on <machine>" for an agent's (owner, machine).
std::optional<std::string> agent_of_line(const std::optional<std::pair<std::string, std::string>>& agent);
// The tooltip's detail line with " · " and the text appended.
std::optional<std::string> append_detail(std::optional<std::string> detail, std::string_view text);
// 59s, 1m, 23h, 1d.
std::string age_label(std::int64_t seconds, std::int32_t nanoseconds);

}  // namespace velk::chat
