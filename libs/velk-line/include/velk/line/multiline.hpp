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

// The bytes of the next piece of a text line: all of it up to kPieceBytes,
// else the longest prefix within them that ends on a character boundary.
std::size_t piece_size(std::string_view rest);

// What an incoming batch may hold when the server names no limits.
inline constexpr MultilineLimits kAssumedLimits{.max_bytes = 4096, .max_lines = 100};
// The most one incoming batch holds, whatever limits the server names.
inline constexpr MultilineLimits kMostHeld{.max_bytes = 1 << 20, .max_lines = 10000};
// The most incoming batches open at once.
inline constexpr std::size_t kMaxOpenBatches = 8;

struct PendingMultiline {
  Line opening;
  std::string target;
  std::string text;
  std::optional<std::string> source;
  bool first = true;
  // PRIVMSG or NOTICE, set by the first member line with either command.
  std::optional<std::string> command;
  std::uint64_t bytes = 0;  // of the member texts
  std::uint64_t lines = 0;  // member lines taken
  std::uint64_t order = 0;  // of opening, among the assembler's batches
};

// The open incoming batches of one connection, by reference. A batch that
// passes a limit, the batch a new opener of the same reference replaces and
// the oldest batch when one more would be open are delivered as they stand.
struct MultilineAssembler {
  MultilineAssembler() = default;
  // Under the server's limits (none: kAssumedLimits), within kMostHeld.
  explicit MultilineAssembler(std::optional<MultilineLimits> server);

  MultilineLimits limits = kAssumedLimits;
  std::unordered_map<std::string, PendingMultiline> open;
  std::uint64_t opened = 0;
};

// The line to handle in place of `line`, or none when it was taken into an
// open batch.
std::optional<Line> assemble_multiline(MultilineAssembler& assembler, const Line& line);

}  // namespace velk::line
