/*
 * Cuts a long text into parts meant to fit a multiline batch, breaking between blocks where
 * possible and between lines otherwise. Stats measures a run of lines the way the batch sender
 * would, and adding two Stats measures the joined run without rescanning it. split_message gathers
 * the blocks from split_blocks greedily and falls back to split_block for one that is too large by
 * itself. The Stats kept for the current part must always match its text.
 */
#include "velk/chat/split.hpp"

#include <algorithm>

#include "velk/line/multiline.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {
namespace {

namespace unicode = proto::unicode;

// What send_multiline would count of a run of whole lines: the PRIVMSG
// pieces, their bytes, and the empty lines at both ends that trimming line
// feeds would take away.
struct Stats {
  std::uint64_t bytes = 0;
  std::uint64_t pieces = 0;
  std::uint64_t lines = 0;
  std::uint64_t lead_empty = 0;
  std::uint64_t trail_empty = 0;
  bool bad = false;      // a CR or NUL: no batch can carry it
  bool content = false;  // a line that is not blank

  // Leading empties equal the line count only when each line is empty; this also holds for a Stats
  // of no lines.
  [[nodiscard]] bool all_empty() const { return lead_empty == lines; }
};

Stats line_stats(std::string_view line) {
  Stats s;
  s.lines = 1;
  // Line feeds are not counted, so joining two runs with one adds no bytes.
  s.bytes = line.size();
  // The explicit length is needed because a plain literal would end at its NUL.
  s.bad = line.find_first_of(std::string_view("\r\0", 2)) != line.npos;
  s.content = !unicode::trim(line).empty();
  // An empty line still costs one piece, which the loop below would not count.
  if (line.empty()) {
    s.pieces = 1;
    s.lead_empty = s.trail_empty = 1;
    return s;
  }
  // The same cuts as send_multiline: 400 bytes, backed off to a boundary.
  while (!line.empty()) {
    ++s.pieces;
    // The loop ends only because piece_size returns at least one byte for a line that is not
    // empty.
    line.remove_prefix(line::piece_size(line));
  }
  return s;
}

// The lines of a followed by the lines of b.
Stats operator+(const Stats& a, const Stats& b) {
  if (a.lines == 0) return b;
  if (b.lines == 0) return a;
  Stats s;
  s.bytes = a.bytes + b.bytes;
  s.pieces = a.pieces + b.pieces;
  s.lines = a.lines + b.lines;
  // When a is entirely empty, its run of empty lines continues into b: two empty lines followed by
  // an empty line and "x" give 3. The trailing count mirrors this from the other end.
  s.lead_empty = a.all_empty() ? a.lines + b.lead_empty : a.lead_empty;
  s.trail_empty = b.all_empty() ? b.lines + a.trail_empty : b.trail_empty;
  s.bad = a.bad || b.bad;
  s.content = a.content || b.content;
  return s;
}

template <class F>
void for_each_line(std::string_view text, F&& f) {
  while (true) {
    // Empty text still yields one empty line, and "a\n" yields "a" and then "".
    std::size_t lf = text.find('\n');
    f(text.substr(0, lf));
    if (lf == text.npos) return;
    text.remove_prefix(lf + 1);
  }
}

Stats text_stats(std::string_view text) {
  Stats s;
  for_each_line(text, [&](std::string_view line) { s = s + line_stats(line); });
  return s;
}

struct Limits {
  std::uint64_t max_bytes;
  std::uint64_t max_lines;

  [[nodiscard]] bool fits(const Stats& s) const { return !s.bad && s.bytes <= max_bytes && s.pieces <= max_lines; }
  // The text with line feeds removed from both ends.
  [[nodiscard]] bool fits_trimmed(const Stats& s) const {
    if (s.bad || s.bytes > max_bytes) return false;
    // An all-empty run counts in both lead_empty and trail_empty, so three empty lines would give
    // 3 - 3 - 3 and wrap. Trimming leaves one empty line, hence 1. Bytes need no correction, as
    // empty lines have none.
    std::uint64_t pieces = s.all_empty() ? 1 : s.pieces - s.lead_empty - s.trail_empty;
    return pieces <= max_lines;
  }
};

std::string_view trim_line_feeds(std::string_view s) {
  while (!s.empty() && s.front() == '\n') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

bool is_fence_line(std::string_view line) {
  std::string_view t = unicode::trim_start(line);
  return t.size() >= 3 && (t.starts_with("```") || t.starts_with("~~~"));
}

bool starts_block(std::string_view line) {
  std::string_view t = unicode::trim_start(line);
  if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ")) return true;
  std::size_t d = 0;
  while (d < t.size() && t[d] >= '0' && t[d] <= '9') ++d;
  // A number needs a marker and a space after it, so both t[d] and t[d + 1] must exist; "12."
  // alone is no list item.
  if (d == 0 || d + 1 >= t.size()) return false;
  return (t[d] == '.' || t[d] == ')') && t[d + 1] == ' ';
}

// Cuts a block that fits no batch into pieces of whole lines, a fenced block's
// pieces each opened and closed with its fence.
std::vector<std::string> split_block(const SplitBlock& block, const Limits& limits) {
  std::vector<std::string_view> lines;
  for_each_line(block.text, [&](std::string_view line) { lines.push_back(line); });
  std::string prefix;
  std::string suffix;
  Stats frame_open;
  Stats frame_close;
  if (block.fence) {
    const std::string& fence = *block.fence;
    std::size_t run = 0;
    while (run < fence.size() && fence[run] == fence[0]) ++run;
    prefix = fence + "\n";
    std::string closing(run, fence[0]);
    suffix = "\n" + closing;
    frame_open = line_stats(fence);
    frame_close = line_stats(closing);
    // A block of one line is just its opening fence, which must not be taken for the closing one
    // as well.
    bool closed = lines.size() > 1 && is_fence_line(lines.back());
    // The fence lines go, because prefix and suffix put them back around each piece.
    lines.erase(lines.begin());
    if (closed) lines.pop_back();
  }
  std::vector<std::string> pieces;
  auto emit = [&](std::size_t from, std::size_t to) {
    std::string piece = prefix;
    for (std::size_t k = from; k < to; ++k) {
      if (k > from) piece += '\n';
      piece += lines[k];
    }
    piece += suffix;
    pieces.push_back(std::move(piece));
  };
  std::size_t start = 0;
  Stats chunk;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    Stats grown = chunk + line_stats(lines[k]);
    // The frame counts against the limits of each piece. k > start keeps at least one line per
    // piece, so a line too large by itself still gets its own piece rather than an empty one
    // before it.
    if (k > start && !limits.fits(frame_open + grown + frame_close)) {
      emit(start, k);
      start = k;
      chunk = line_stats(lines[k]);
    } else {
      chunk = grown;
    }
  }
  // A fence without a body leaves no lines, so the result can be empty and the caller has to allow
  // for that.
  if (start < lines.size()) emit(start, lines.size());
  return pieces;
}

}  // namespace

bool fits_multiline(std::string_view text, std::uint64_t max_bytes, std::uint64_t max_lines) {
  return Limits{max_bytes, max_lines}.fits(text_stats(text));
}

std::vector<SplitBlock> split_blocks(std::string_view text) {
  std::vector<SplitBlock> blocks;
  bool in_fence = false;
  bool prev_blank = false;
  for_each_line(text, [&](std::string_view line) {
    if (in_fence) {
      // Inside a fence, blank lines and list markers do not start a block, so code stays together
      // until a fence line.
      blocks.back().text += '\n';
      blocks.back().text += line;
      if (is_fence_line(line)) in_fence = false;
    } else if (blocks.empty() || prev_blank || starts_block(line) || is_fence_line(line)) {
      SplitBlock block{std::string(line), std::nullopt};
      if (is_fence_line(line)) {
        block.fence = std::string(unicode::trim_start(line));
        in_fence = true;
      }
      blocks.push_back(std::move(block));
    } else {
      blocks.back().text += '\n';
      blocks.back().text += line;
    }
    prev_blank = unicode::trim(line).empty();
  });
  return blocks;
}

std::vector<std::string> split_message(std::string_view text, std::uint64_t max_bytes, std::uint64_t max_lines) {
  const Limits limits{max_bytes, max_lines};
  // Text that fits is returned unchanged, blank edges included; trimming applies only once it has
  // to be cut.
  if (limits.fits(text_stats(text))) return {std::string(text)};
  std::vector<std::string> parts;
  std::string current;
  Stats current_stats;
  auto emit_current = [&] {
    // Parts with nothing but blank lines are dropped. The others lose their outer line feeds,
    // which is what fits_trimmed assumed when it accepted them.
    if (current_stats.content) parts.emplace_back(trim_line_feeds(current));
    current.clear();
    current_stats = Stats{};
  };
  for (SplitBlock& block : split_blocks(text)) {
    Stats block_stats = text_stats(block.text);
    // With max_lines 2, "a\n\nb" gives the blocks "a\n" and "b". Together they need 3 pieces, so
    // the first is emitted as "a" and "b" starts the next part.
    if (limits.fits_trimmed(current.empty() ? block_stats : current_stats + block_stats)) {
      // current is also empty when it holds a single empty line; replacing it then loses only a
      // line feed that trimming would remove.
      if (current.empty()) {
        current = std::move(block.text);
        current_stats = block_stats;
      } else {
        current += '\n';
        current += block.text;
        current_stats = current_stats + block_stats;
      }
      continue;
    }
    emit_current();
    if (limits.fits_trimmed(block_stats)) {
      current = std::move(block.text);
      current_stats = block_stats;
      continue;
    }
    std::vector<std::string> pieces = split_block(block, limits);
    // Happens for a fence without a body, which adds nothing to the parts.
    if (pieces.empty()) continue;
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) parts.push_back(std::move(pieces[k]));
    // The last piece stays open so that following blocks can join it. Its Stats are measured
    // afresh, since split_block may have added fence lines.
    current = std::move(pieces.back());
    current_stats = text_stats(current);
  }
  emit_current();
  return parts;
}

}  // namespace velk::chat
