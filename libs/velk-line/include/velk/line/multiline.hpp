#pragma once

// draft/multiline batches: building an outgoing batch and folding incoming
// ones back into one message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velk/irc/line.hpp"
#include "velk/irc/multiline_limits.hpp"

namespace velk::line {

using irc::Line;
using irc::MultilineLimits;
using irc::parse_multiline_limits;

// The most bytes of text one PRIVMSG of a batch carries.
inline constexpr std::size_t kPieceBytes = 400;

// The whole batch (opening BATCH, PRIVMSG pieces, closing BATCH), or none
// when the text exceeds a limit or a piece could not be sent (a CR or NUL).
std::optional<std::vector<Line>> send_multiline(std::string_view reference, std::string_view target,
                                                std::string_view text, std::uint64_t max_bytes,
                                                std::uint64_t max_lines);

struct PendingMultiline {
  Line opening;
  std::string target;
  std::string text;
  std::optional<std::string> source;
  bool first = true;
  // PRIVMSG or NOTICE, set by the first member line with either command.
  std::optional<std::string> command;
};

// The open incoming batches of one connection, by reference.
struct MultilineAssembler {
  std::unordered_map<std::string, PendingMultiline> open;
};

// The line to handle in place of `line`, or none when it was taken into an
// open batch.
std::optional<Line> assemble_multiline(MultilineAssembler& assembler, const Line& line);

}  // namespace velk::line
