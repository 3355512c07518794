/*
 * Cuts text into styled runs and records which byte ranges carry links and tooltips. styled_runs
 * builds a whole InteractiveText from rich spans, using text_font for the runs, while code_runs
 * and plain_text cover highlighted code and single-style text. clicked_link and tooltip_at later
 * look up byte positions in the recorded ranges. Runs hold lengths only, so their order gives
 * their position, and ranges include their first byte but not their last bound.
 */
#include "velk/desktop/view/text_runs.hpp"

#include <algorithm>

#include "velk/theme/palette.hpp"

namespace velk::desktop::view {

namespace {

using chat::SpanKind;

// Text and code both end up in the body colour; code stands out by its font family and background
// instead.
theme::Hsla span_color(SpanKind kind, const theme::Palette& p) {
  switch (kind) {
    case SpanKind::Link:
    case SpanKind::Mention:
    case SpanKind::Handle:
      return theme::color(p.signal);
    case SpanKind::Channel:
      return theme::color(p.channel);
    case SpanKind::Text:
    case SpanKind::Code:
      break;
  }
  return theme::color(p.body);
}

std::optional<theme::Hsla> span_background(SpanKind kind, const theme::Palette& p) {
  if (kind == SpanKind::Code) return theme::color(p.code_ground);
  if (kind == SpanKind::Mention || kind == SpanKind::Handle) return theme::color(p.pill_ground);
  return std::nullopt;
}

// A range of {3, 7} covers bytes 3 to 6, and an empty range matches nothing. The first match wins.
// The pointer refers into the given list, so it lasts only as long as that list stays unchanged.
const std::string* target_at(const std::vector<TextTarget>& targets, std::size_t at) {
  for (const TextTarget& t : targets) {
    if (at >= t.range.first && at < t.range.second) return &t.target;
  }
  return nullptr;
}

}  // namespace

// Cuts the text wherever a span starts or the highlight begins or ends, so each run has a single
// style. Spans "ab" and "cdef" with highlight {1, 4} give the bounds 0, 1, 2, 4, 6 and runs of 1,
// 1, 2 and 2 bytes, of which the middle two are highlighted.
std::vector<TextRun> text_font(std::span<const chat::RichSpan> spans, std::optional<ByteRange> highlight) {
  std::vector<std::size_t> starts;
  starts.reserve(spans.size());
  std::vector<std::size_t> bounds;
  std::size_t total = 0;
  for (const chat::RichSpan& s : spans) {
    starts.push_back(total);
    bounds.push_back(total);
    total += s.text.size();
  }
  // The end of the text closes the last segment. With no spans this leaves the single bound 0, and
  // so no runs.
  bounds.push_back(total);
  if (highlight) {
    bounds.push_back(highlight->first);
    bounds.push_back(highlight->second);
  }
  std::ranges::sort(bounds);
  // Empty spans, or a highlight edge that falls on a span edge, repeat a bound, and a repeat would
  // make a run of length zero. unique drops neighbours only, hence the sort before it.
  bounds.erase(std::ranges::unique(bounds).begin(), bounds.end());

  const theme::Palette& p = theme::current();
  std::vector<TextRun> runs;
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    const std::size_t from = bounds[b];
    // A highlight may reach past the text. With 6 bytes and highlight {4, 9} the bounds are 0, 4,
    // 6, 9, and the loop stops at 6.
    if (from >= total) break;
    // The span the segment starts in: the last one starting at or before it.
    const auto it = std::ranges::upper_bound(starts, from);
    // The first span starts at 0, so upper_bound is never at the beginning and the subtraction
    // can't wrap. An empty span shares its start with the next one, and the later of the two is
    // picked.
    const chat::RichSpan& s = spans[static_cast<std::size_t>(it - starts.begin()) - 1];
    TextRun r;
    r.length = bounds[b + 1] - from;
    r.family = s.kind == SpanKind::Code ? MONO_FAMILY : UI_FAMILY;
    r.weight = s.bold || s.kind == SpanKind::Mention || s.kind == SpanKind::Handle ? 700 : 400;
    r.italic = s.italic;
    r.color = span_color(s.kind, p);
    r.background = span_background(s.kind, p);
    // Must come after the span's own background, which the selection colour replaces.
    if (highlight && from >= highlight->first && from < highlight->second) r.background = theme::text_selection();
    r.underline = s.kind == SpanKind::Link;
    r.strikethrough = s.strikethrough;
    runs.push_back(r);
  }
  return runs;
}

std::vector<TextRun> code_runs(const chat::CodeLine& line) {
  const theme::Palette& p = theme::current();
  auto color = [&](chat::CodeStyle style) {
    switch (style) {
      case chat::CodeStyle::Plain:
        return p.body;
      case chat::CodeStyle::Keyword:
        return p.syntax_keyword;
      case chat::CodeStyle::String:
        return p.syntax_string;
      case chat::CodeStyle::Comment:
        return p.syntax_comment;
      case chat::CodeStyle::Number:
        return p.syntax_number;
      case chat::CodeStyle::Type:
        return p.syntax_type;
      case chat::CodeStyle::Function:
        return p.syntax_function;
      case chat::CodeStyle::Inserted:
        return p.syntax_added;
      case chat::CodeStyle::Deleted:
        return p.syntax_removed;
    }
    // Reached only by a value outside the listed styles, which then looks like plain code.
    return p.body;
  };
  std::vector<TextRun> runs;
  runs.reserve(line.runs.size());
  for (const chat::CodeRun& c : line.runs) {
    runs.push_back({.length = c.text.size(), .family = MONO_FAMILY, .weight = 400, .italic = false,
                    .color = theme::color(color(c.style)), .background = std::nullopt, .underline = false,
                    .strikethrough = false});
  }
  return runs;
}

// The text must be the spans' texts joined in order. Runs and ranges are counted from the spans
// alone and are not compared with the text.
InteractiveText styled_runs(std::string id, std::string text, std::span<const chat::RichSpan> spans) {
  InteractiveText out;
  out.id = std::move(id);
  out.text = std::move(text);
  out.runs = text_font(spans);
  std::size_t at = 0;
  for (const chat::RichSpan& s : spans) {
    const ByteRange range{at, at + s.text.size()};
    if (s.kind == SpanKind::Link) out.links.push_back({range, s.target});
    // Links can be clicked and show a tooltip; handles only show a tooltip.
    if (s.kind == SpanKind::Link || s.kind == SpanKind::Handle) out.tooltips.push_back({range, s.target});
    at = range.second;
  }
  return out;
}

InteractiveText plain_text(std::string id, std::string text, theme::Hsla color, bool italic) {
  InteractiveText out;
  out.id = std::move(id);
  // The length has to be read before the text is moved into the result below. Empty text gets no
  // run at all.
  if (!text.empty()) {
    out.runs.push_back({.length = text.size(), .family = UI_FAMILY, .weight = 400, .italic = italic,
                        .color = color, .background = std::nullopt, .underline = false, .strikethrough = false});
  }
  out.text = std::move(text);
  return out;
}

// Press and release must fall in the same link, so dragging out of one opens nothing: for a link
// at {0, 5}, press 2 and release 7 give null.
const std::string* clicked_link(const InteractiveText& text, std::size_t press, std::size_t release) {
  for (const TextTarget& t : text.links) {
    auto inside = [&](std::size_t at) { return at >= t.range.first && at < t.range.second; };
    if (inside(press) && inside(release)) return &t.target;
  }
  return nullptr;
}

const std::string* tooltip_at(const InteractiveText& text, std::size_t at) { return target_at(text.tooltips, at); }

}  // namespace velk::desktop::view
