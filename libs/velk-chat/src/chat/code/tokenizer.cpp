/*
 * Highlights a block line by line by running a grammar's rules over a stack of open rules.
 * tokenize_block makes a Tokenizer for each line, while the stack and the search budget carry
 * over, which is how a construct spans lines. On a line, the while rules are checked first; then
 * the top rule's scanner is searched repeatedly, and each match pushes or pops a frame and emits
 * the text before it. Captures may re-enter tokenize on a copy of the stack. A spent budget leaves
 * the remaining text plain, while other errors fail the block.
 */
#include "chat/code/tokenizer.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace velk::chat::code::detail {

using proto::Result;

namespace {

// Positions are byte offsets in the current line, with -1 for none. enter_pos is where the search
// that pushed the frame began, not where its match began, and serves to detect loops. anchor_pos
// is the \G position to restore when the frame is popped. begin_captured_eol lets \G match at the
// start of the next line.
struct Frame {
  int rule;
  int enter_pos;
  int anchor_pos;
  bool begin_captured_eol;
  std::string end_source;  // end or while with back-references resolved
  CodeStyle name_style;
  CodeStyle content_style;
};

class Tokenizer {
 public:
  Tokenizer(Registry& reg, CodeLine& line, std::string_view text, Budget& budget)
      : reg_(reg), out_(line), text_(text), budget_(budget) {}

  // Output only moves forward: text up to last_ is settled, and a call ending at or before it does
  // nothing. Callers can therefore emit inner pieces first and then the whole span in the outer
  // style to fill what is left.
  void produce(CodeStyle style, std::size_t end) {
    end = std::min(end, text_.size());
    if (end <= last_) return;
    push_code_run(out_, text_.substr(last_, end - last_), style);
    last_ = end;
  }

  Result<void> tokenize(std::string_view line, bool first_line, std::size_t pos, std::vector<Frame>& stack,
                        bool check_while);

 private:
  Result<void> captures(std::string_view line, bool first_line, const std::vector<Frame>& stack,
                        CodeStyle base, const std::vector<int>& caps, const Match& m);
  Result<void> check_while(std::string_view line, bool& first_line, std::size_t& pos, std::vector<Frame>& stack,
                           int& anchor);
  // A search charged to the block's budget: the rest of the line is what it
  // may scan.
  Result<std::optional<Match>> search(Scanner& scanner, std::string_view line, std::size_t pos, bool allow_a,
                                      bool allow_g);

  Registry& reg_;
  CodeLine& out_;
  std::string_view text_;
  Budget& budget_;
  std::size_t last_ = 0;
};

Result<std::optional<Match>> Tokenizer::search(Scanner& scanner, std::string_view line, std::size_t pos,
                                               bool allow_a, bool allow_g) {
  // On a 100-byte line, a search from byte 40 costs 60, even if it matches at once.
  std::size_t cost = line.size() - std::min(pos, line.size());
  if (cost > budget_.left) {
    budget_.left = 0;
    // Tells tokenize_block that this failure calls for plain text, not for an error.
    budget_.spent = true;
    return proto::fail("the block used up its highlighting budget");
  }
  budget_.left -= cost;
  return scanner.search(line, pos, allow_a, allow_g);
}

Result<void> Tokenizer::captures(std::string_view line, bool first_line, const std::vector<Frame>& stack,
                                 CodeStyle base, const std::vector<int>& caps, const Match& m) {
  if (caps.empty()) return {};
  struct Local {
    CodeStyle style;
    std::size_t end;
  };
  // Open captures, innermost last. For foo(bar) with group 0 over 0-8, group 1 over 0-3 and group
  // 2 over 4-7, all named, group 2 first closes group 1 at 3, then "(" is emitted in group 0's
  // style. The final loop emits "bar" and then ")".
  std::vector<Local> local;
  int max_end = m.end(0);
  std::size_t n = std::min(caps.size(), static_cast<std::size_t>(m.groups()));
  for (std::size_t i = 0; i < n; ++i) {
    if (caps[i] < 0) continue;
    int b = m.beg(static_cast<int>(i)), e = m.end(static_cast<int>(i));
    if (b < 0 || e <= b) continue;
    // A group inside a look-ahead can start past the end of the match; that text is left for later
    // searches.
    if (b > max_end) break;
    auto cb = static_cast<std::size_t>(b), ce = static_cast<std::size_t>(e);
    while (!local.empty() && local.back().end <= cb) {
      produce(local.back().style, local.back().end);
      local.pop_back();
    }
    CodeStyle outer = local.empty() ? base : local.back().style;
    produce(outer, cb);
    const Rule& cap = reg_.rule(caps[i]);
    CodeStyle name = cap.name_cls.value_or(outer);
    if (!cap.patterns.empty()) {
      // The copy lets the nested run push and pop without touching the caller's frames.
      std::vector<Frame> nested = stack;
      nested.push_back(Frame{cap.patterns.front(), static_cast<int>(cb), -1, false, {}, name,
                             cap.content_cls.value_or(name)});
      // Cutting the line at the capture's end but keeping its beginning leaves offsets valid and
      // lets look-behinds see the text before the capture.
      if (auto s = tokenize(line.substr(0, ce), first_line && cb == 0, cb, nested, false); !s) return s;
      continue;
    }
    if (cap.name_cls) local.push_back({name, ce});
  }
  while (!local.empty()) {
    produce(local.back().style, local.back().end);
    local.pop_back();
  }
  return {};
}

Result<void> Tokenizer::check_while(std::string_view line, bool& first_line, std::size_t& pos,
                                    std::vector<Frame>& stack, int& anchor) {
  // If the top rule's begin match took in the previous line's end, \G may hold at the start of
  // this one.
  anchor = stack.back().begin_captured_eol ? 0 : -1;
  // Goes from the outermost frame inwards, each while match starting the next search after it, so
  // nested line prefixes are consumed in order.
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const Rule& r = reg_.rule(stack[i].rule);
    if (r.kind != Rule::Kind::BeginWhile) continue;
    auto sc = reg_.while_scanner(stack[i].rule, stack[i].end_source);
    if (!sc) return std::unexpected(sc.error());
    auto m = search(**sc, line, pos, first_line && pos == 0, anchor == static_cast<int>(pos));
    if (!m) return std::unexpected(m.error());
    if (!*m) {
      // The failed rule closes along with everything opened inside it: a failure at index 2 of
      // four frames keeps frames 0 and 1.
      stack.resize(i);
      break;
    }
    const Match& w = **m;
    produce(stack[i].content_style, static_cast<std::size_t>(w.beg(0)));
    std::vector<Frame> upto(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    if (auto s = captures(line, first_line, upto, stack[i].content_style, r.while_captures, w); !s) return s;
    produce(stack[i].content_style, static_cast<std::size_t>(w.end(0)));
    anchor = w.end(0);
    if (static_cast<std::size_t>(w.end(0)) > pos) {
      pos = static_cast<std::size_t>(w.end(0));
      first_line = false;
    }
  }
  // tokenize reads stack.back() right after this, so an empty stack can't go on.
  if (stack.empty()) return proto::fail("the while rules emptied the stack");
  return {};
}

Result<void> Tokenizer::tokenize(std::string_view line, bool first_line, std::size_t pos,
                                 std::vector<Frame>& stack, bool check_while_rules) {
  int anchor = -1;
  if (check_while_rules) {
    if (auto s = check_while(line, first_line, pos, stack, anchor); !s) return s;
  }
  const std::size_t len = line.size();
  // Bounds the loop: an 80-byte line may take 1320 steps before it is given up.
  std::size_t steps = 0;
  while (true) {
    Frame& top = stack.back();
    auto sc = reg_.scanner(top.rule, top.end_source);
    if (!sc) return std::unexpected(sc.error());
    auto found = search(**sc, line, pos, first_line && pos == 0, anchor == static_cast<int>(pos));
    if (!found) return std::unexpected(found.error());
    if (!*found) {
      // The frames stay open, so the next line resumes inside the same rule.
      produce(top.content_style, len);
      return {};
    }
    Match m = **found;
    auto start = static_cast<std::size_t>(m.beg(0));
    auto end = static_cast<std::size_t>(m.end(0));
    bool advanced = end > pos;
    if (m.rule == END_RULE) {
      // A copy, since the frame is still needed after the pop. The pop itself waits until the
      // captures have run, so that nested rules see this frame on their stack.
      Frame popped = top;
      const Rule& r = reg_.rule(popped.rule);
      produce(popped.content_style, start);
      if (auto s = captures(line, first_line, stack, popped.name_style, r.end_captures, m); !s) return s;
      produce(popped.name_style, end);
      stack.pop_back();
      // Gives \G back the position it had in the enclosing rule when this one was entered.
      anchor = popped.anchor_pos;
      // With the search at 5, an empty begin followed by an empty end would repeat there forever;
      // enter_pos equal to pos reveals it. Putting the frame back also keeps the stack from being
      // empty.
      if (stack.empty() || (!advanced && popped.enter_pos == static_cast<int>(pos))) {
        // A rule popped without progress: stop this line.
        stack.push_back(std::move(popped));
        produce(stack.back().content_style, len);
        return {};
      }
    } else {
      const Rule& r = reg_.rule(m.rule);
      // Copied now because the push below may reallocate the stack and leave `top` dangling.
      CodeStyle outer = top.content_style;
      produce(outer, start);
      CodeStyle name = r.name_cls.value_or(outer);
      stack.push_back(Frame{m.rule, static_cast<int>(pos), anchor, end == len, {}, name, name});
      // A match rule's frame exists just while its captures are processed.
      if (r.kind == Rule::Kind::Match) {
        if (auto s = captures(line, first_line, stack, name, r.captures, m); !s) return s;
        produce(name, end);
        stack.pop_back();
        if (!advanced) {
          // An empty match: leave the enclosing rule and stop this line.
          if (stack.size() > 1) stack.pop_back();
          produce(stack.back().content_style, len);
          return {};
        }
      } else {
        if (auto s = captures(line, first_line, stack, name, r.begin_captures, m); !s) return s;
        produce(name, end);
        // Lets \G in the rule's inner patterns match directly after its begin.
        anchor = static_cast<int>(end);
        Frame& pushed = stack.back();
        // Set after the begin text is emitted, so the content style applies from the end of that
        // match onwards.
        pushed.content_style = r.content_cls.value_or(name);
        // Resolved once, on entry: begin <<(\w+) with end ^\1$ on the text <<EOT stores ^EOT$,
        // which later lines go on using.
        if (r.end_backrefs) pushed.end_source = resolve_backrefs(r.end, line, m);
        // Pushed the same rule again without progress: stop this line.
        bool same = false;
        // Looks through the frames below that were entered at this same position, not just the
        // nearest, so a cycle such as A, B, A of empty begins is caught too.
        for (std::size_t i = stack.size() - 1; i-- > 0 && stack[i].enter_pos == static_cast<int>(pos);) {
          if (stack[i].rule == m.rule) same = true;
        }
        if (!advanced && same) {
          stack.pop_back();
          produce(stack.back().content_style, len);
          return {};
        }
      }
    }
    // An empty match leaves pos alone, so the next search runs from the same place with a changed
    // stack.
    if (end > pos) {
      pos = end;
      first_line = false;
    }
    // Rules that push and pop without progress could go on forever.
    if (++steps > 4 * len + 1000) return proto::fail("the grammar does not advance");
  }
}

}  // namespace

Result<std::vector<CodeLine>> tokenize_block(Registry& registry, int root, std::string_view code) {
  std::size_t line_count = static_cast<std::size_t>(std::count(code.begin(), code.end(), '\n'));
  if (!code.ends_with('\n')) ++line_count;
  // Taking the smaller of the two allowances keeps a block of many very short lines from earning a
  // full per-line share for each.
  Budget budget{BUDGET_BASE + std::min(BUDGET_PER_LINE * line_count, BUDGET_PER_BYTE * code.size())};
  std::vector<CodeLine> lines;
  std::vector<Frame> stack{Frame{root, -1, -1, false, {}, CodeStyle::Plain, CodeStyle::Plain}};
  bool first = true;
  // Declared outside the loop because `line` may be a view into it. The added newline lets
  // patterns that expect a line end work on an unterminated last line.
  std::string with_lf;
  while (!code.empty()) {
    auto nl = code.find('\n');
    std::string_view line = code.substr(0, nl == std::string_view::npos ? code.size() : nl + 1);
    code.remove_prefix(line.size());
    if (line.size() - (line.ends_with('\n') ? 1 : 0) > MAX_HIGHLIGHT_LINE_BYTES)
      return proto::fail("a line is too long to highlight");
    if (!line.ends_with('\n')) {
      with_lf.assign(line);
      with_lf += '\n';
      line = with_lf;
    }
    if (!first) {
      // Offsets from the previous line mean nothing here; a stale enter_pos of 0 would look like a
      // rule entered at the start of this line.
      for (auto& f : stack) f.enter_pos = f.anchor_pos = -1;
    }
    CodeLine out;
    Tokenizer t(registry, out, line, budget);
    // When the budget runs out, runs already emitted keep their styles, and `code` has already
    // dropped this line, so just the later ones are added as plain.
    if (auto s = t.tokenize(line, first, 0, stack, true); !s) {
      if (!budget.spent) return std::unexpected(s.error());
      // Out of budget: the rest of this line and the lines after it plain.
      t.produce(CodeStyle::Plain, line.size());
      lines.push_back(std::move(out));
      for (auto& l : plain_code_lines(code)) lines.push_back(std::move(l));
      return lines;
    }
    lines.push_back(std::move(out));
    first = false;
  }
  return lines;
}

}  // namespace velk::chat::code::detail
