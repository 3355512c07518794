/*
 * Reads TOML text into an ordered Table of Values, writes such a Table back, and helps callers
 * turn Values into typed fields. parse first runs prescan, which refuses input that toml++ cannot
 * take, then toml++ itself, then convert, which copies the result into this module's types in file
 * order. A Locator gives values and keys their byte spans along the way. Failures are TomlError
 * values that gain path parts, a span and the source text as they travel outward; display shows
 * the source line only with its values blanked.
 */
#include "velk/core/toml.hpp"

// toml++ header-only here, with parsing that returns a result and TOML 1.1's
// additions; no other file includes it.
#undef TOML_HEADER_ONLY
#undef TOML_SHARED_LIB
// These must stand before the toml++ include to have any effect. The #undefs above drop settings
// from the build's command line, which would otherwise be redefined here.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_UNRELEASED_FEATURES 1
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <toml++/toml.h>

#include "velk/proto/unicode.hpp"

namespace velk::core::toml {

namespace unicode = proto::unicode;

// ---- Table ---------------------------------------------------------------

const Value* Table::find(std::string_view key) const {
  // The pointer leads into entries_, so treat it as dead once a key is added or erased or the
  // table is sorted.
  for (const auto& e : entries_)
    if (e.key == key) return &e.value;
  return nullptr;
}

Value* Table::find(std::string_view key) {
  for (auto& e : entries_)
    if (e.key == key) return &e.value;
  return nullptr;
}

// Keeps keys unique: a known key keeps its place and takes the new value, a new key goes to the
// end. Without a key_span, a known key keeps the span it had.
void Table::set(std::string key, Value value, std::optional<Span> key_span) {
  for (auto& e : entries_) {
    if (e.key != key) continue;
    e.value = std::move(value);
    if (key_span) e.key_span = key_span;
    return;
  }
  entries_.push_back(Entry{std::move(key), std::move(value), key_span});
}

bool Table::erase(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

// Sorts this table alone, by bytes, so "B" comes before "a". Nested tables keep their order.
void Table::sort_by_key() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

bool Table::operator==(const Table& other) const {
  // With equal sizes and unique keys, finding each entry of one table in the other is enough; no
  // second pass the other way is needed.
  if (entries_.size() != other.entries_.size()) return false;
  // Tables are equal as maps: order does not matter.
  for (const auto& e : entries_) {
    const Value* v = other.find(e.key);
    if (v == nullptr || !(*v == e.value)) return false;
  }
  return true;
}

std::string_view Value::type_name() const {
  switch (kind()) {
    case Kind::String: return "string";
    case Kind::Integer: return "integer";
    case Kind::Float: return "float";
    case Kind::Boolean: return "boolean";
    case Kind::DateTime: return "date-time";
    case Kind::Array: return "array";
    case Kind::Table: return "table";
  }
  return "value";
}

// ---- Errors ----------------------------------------------------------------

namespace {

TomlError error_at(std::string message, std::optional<Span> span) {
  TomlError e;
  e.message = std::move(message);
  e.span = span;
  return e;
}

// Line starts of a text; a line ends at "\n".
std::vector<std::size_t> line_starts(std::string_view text) {
  // A text that ends in a line break gets one more start, at its end: "a\nb\n" gives 0, 2 and 4.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  return starts;
}

bool is_bare_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Whether a line starts as `key = "…"` or `key = '…'`, the key bare, quoted
// or dotted.
bool is_key_and_quoted_value(std::string_view line) {
  // i is a cursor that the two helpers share and move. For `a."b c" = 'x'` it passes a, the dot,
  // the quoted part and the "=", and stops at the quote that opens the value. Whether that value
  // is ever closed is not checked.
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  auto quoted = [&](char q) {
    for (++i; i < line.size(); ++i) {
      // Only double-quoted keys have escapes. Skipping the character after a backslash keeps \"
      // from ending the key early.
      if (q == '"' && line[i] == '\\') ++i;
      else if (line[i] == q) return ++i, true;
    }
    return false;
  };
  blanks();
  for (;;) {
    if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
      if (!quoted(line[i])) return false;
    } else {
      std::size_t start = i;
      while (i < line.size() && is_bare_char(line[i])) ++i;
      // No bare character here means that a key part is missing, as in `a..b`, or that the line
      // starts with something else, such as "[" or "#".
      if (i == start) return false;
    }
    blanks();
    if (i >= line.size() || line[i] != '.') break;
    ++i;
    blanks();
  }
  if (i >= line.size() || line[i] != '=') return false;
  ++i;
  blanks();
  return i < line.size() && (line[i] == '"' || line[i] == '\'');
}

// The text's line with every value shown as "…": strings wherever they
// stand, and whatever follows the key's "=". Any file shown here may hold
// secrets, so a line that is not a key with a quoted value (a password
// pasted on a line of its own, an unquoted item of a multi-line array, a
// line inside a multi-line string) shows only "…".
std::string blanked_line(std::string_view text, std::size_t wanted) {
  // The scan starts at the beginning of the text, because only the state carried over from earlier
  // lines tells whether the wanted line lies inside a multi-line string. emit stays silent on the
  // other lines. `key = "abc"` comes out as `key = …`, and a quoted key is blanked as well: `"k" =
  // "v"` gives `… = …`.
  enum class State { Normal, Comment, Basic, Literal, MultiBasic, MultiLiteral };
  State state = State::Normal;
  std::size_t line = 1;
  std::string out;
  bool marked = false;  // "…" already put on this line for the open string
  bool after_eq = false;  // past the key's "=" on this line
  auto emit = [&](std::string_view s) {
    if (line == wanted) out += s;
  };
  auto mark = [&]() {
    if (!marked) emit("…");
    marked = true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // True once, at the first character of the wanted line, while state still holds what the lines
    // before it left open.
    if (line == wanted && (i == 0 || text[i - 1] == '\n')) {
      std::string_view rest = text.substr(i);
      rest = rest.substr(0, rest.find('\n'));
      if (rest.find_first_not_of(" \t\r") == std::string_view::npos) return "";
      if (state != State::Normal || !is_key_and_quoted_value(rest)) return "…";
    }
    char c = text[i];
    if (c == '\n') {
      if (line == wanted) break;
      ++line;
      marked = false;
      after_eq = false;
      // Only multi-line strings go on past a line end. Closing the others here keeps one
      // unfinished string from changing how the lines after it are read.
      if (state == State::Comment || state == State::Basic || state == State::Literal) state = State::Normal;
      continue;
    }
    auto starts = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
    switch (state) {
      case State::Normal:
        if (c == '#') {
          state = State::Comment;
          emit("#");
        } else if (starts("\"\"\"")) {
          state = State::MultiBasic;
          marked = false;
          mark();
          i += 2;
        } else if (starts("'''")) {
          state = State::MultiLiteral;
          marked = false;
          mark();
          i += 2;
        } else if (c == '"') {
          state = State::Basic;
          marked = false;
          mark();
        } else if (c == '\'') {
          state = State::Literal;
          marked = false;
          mark();
        } else if (c == '=' && !after_eq) {
          after_eq = true;
          emit("=");
        } else if (after_eq && c != ' ' && c != '\t' && c != '\r') {
          mark();
        } else if (c != '\r') {
          emit(std::string_view(&text[i], 1));
        }
        break;
      case State::Comment:
        if (c != '\r') emit(std::string_view(&text[i], 1));
        break;
      case State::Basic:
        mark();
        // An escaped line break is not skipped, because the newline branch above must see it to
        // keep the line count right.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
        else if (c == '"') state = State::Normal;
        break;
      case State::Literal:
        mark();
        if (c == '\'') state = State::Normal;
        break;
      case State::MultiBasic:
        mark();
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
        else if (starts("\"\"\"")) {
          while (i + 3 < text.size() && text[i + 3] == '"') ++i;
          // A string may end in quotes of its own just before the closing three. With four quotes
          // in a row, the loop above moves i to the second, so the last three close the string;
          // adding 2 puts i on the last of them.
          i += 2;
          state = State::Normal;
        }
        break;
      case State::MultiLiteral:
        mark();
        if (starts("'''")) {
          while (i + 3 < text.size() && text[i + 3] == '\'') ++i;
          i += 2;
          state = State::Normal;
        }
        break;
    }
  }
  return out;
}

// An index is attached without a dot: the elements a, 2 and b give a[2].b. Keys go in unquoted, so
// a key that itself holds a dot reads like two.
void append_path(std::string& out, const std::vector<PathElement>& path) {
  for (const auto& p : path) {
    if (const auto* k = std::get_if<std::string>(&p)) {
      if (!out.empty()) out += '.';
      out += *k;
    } else {
      out += fmt::format("[{}]", std::get<std::size_t>(p));
    }
  }
}

}  // namespace

std::string TomlError::path_text() const {
  std::string out;
  append_path(out, path);
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> TomlError::line_column() const {
  if (!source || !span) return std::nullopt;
  std::string_view text = *source;
  std::size_t at = std::min(span->begin, text.size());
  auto starts = line_starts(text.substr(0, at));
  std::size_t start = starts.back();
  return std::pair{starts.size(), unicode::count_scalars(text.substr(start, at - start)) + 1};
}

std::string TomlError::display() const {
  std::string out = message;
  if (!path.empty()) out += fmt::format(" (key `{}`)", path_text());
  auto lc = line_column();
  if (lc) {
    out += fmt::format(" at line {}, column {}", lc->first, lc->second);
    // blanked_line gets the same line number that is printed, so the number and the excerpt cannot
    // disagree.
    if (show_source) out += fmt::format("\n{:>4} | {}", lc->first, blanked_line(*source, lc->first));
  }
  return out;
}

std::string TomlError::debug() const {
  std::string out = "TomlError { message: " + unicode::quote_debug(message);
  if (span) out += fmt::format(", span: {}..{}", span->begin, span->end);
  out += ", path: " + unicode::quote_debug(path_text()) + " }";
  return out;
}

// Meant for callers that pass an error outward, so each puts its part in front: in_index(2)
// followed by in_key("a") gives the path a[2]. The innermost span wins, as where is used only when
// no span is set yet. The error is moved from, so call this on a temporary or through std::move.
TomlError TomlError::in_key(std::string key, std::optional<Span> where) && {
  path.insert(path.begin(), PathElement(std::move(key)));
  if (!span) span = where;
  return std::move(*this);
}

TomlError TomlError::in_index(std::size_t index, std::optional<Span> where) && {
  path.insert(path.begin(), PathElement(index));
  if (!span) span = where;
  return std::move(*this);
}

// Stores a copy, so the error may outlive the text that was parsed. line_column finds nothing
// without it.
TomlError TomlError::with_source(std::string_view text) && {
  source = std::string(text);
  return std::move(*this);
}

// ---- Reading -----------------------------------------------------------------

namespace {

// Turns toml++'s line and column positions into byte offsets. It only views the text, which must
// outlive it. The const methods update a cache without a lock, so one Locator must not be shared
// between threads.
class Locator {
 public:
  explicit Locator(std::string_view text) : text_(text), starts_(line_starts(text)) {}

  // toml++ counts columns in code points; walk that line's UTF-8, on from
  // the last position asked when it lies before this one on the same line
  // (positions come mostly in file order; a long line is walked once).
  [[nodiscard]] std::size_t offset(const ::toml::source_position& pos) const {
    if (pos.line == 0 || pos.line > starts_.size()) return text_.size();
    std::size_t at = starts_[pos.line - 1];
    std::size_t col = 1;
    // The cache helps only forwards: column 40 asked after column 10 costs 30 steps, while column
    // 5 asked after column 40 starts again from the line's start.
    if (last_line_ == pos.line && last_column_ <= pos.column) {
      at = last_at_;
      col = last_column_;
    }
    for (; col < pos.column && at < text_.size() && text_[at] != '\n'; ++col) {
      std::size_t before = at;
      unicode::next_scalar(text_, at);
      // If next_scalar did not move, a step of one byte keeps the offset advancing.
      if (at == before) ++at;
    }
    last_line_ = pos.line;
    // Stores col and not pos.column, because the walk may have stopped early at the end of the
    // line, and the cached column must match the cached offset.
    last_column_ = col;
    last_at_ = at;
    return at;
  }

  [[nodiscard]] std::optional<Span> span(const ::toml::source_region& region) const {
    // No begin means no span at all. With a begin but no end the span is empty, and the max below
    // keeps the end from falling before the begin.
    if (!region.begin) return std::nullopt;
    std::size_t b = offset(region.begin);
    std::size_t e = region.end ? offset(region.end) : b;
    return Span{b, std::max(b, e)};
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
  mutable std::size_t last_line_ = 0;
  mutable std::size_t last_column_ = 1;
  mutable std::size_t last_at_ = 0;
};

TomlError too_deep(std::optional<Span> where) {
  return error_at(fmt::format("values nested deeper than {}", MAX_DEPTH), where);
}

Result<Value> convert(const ::toml::node& node, const Locator& loc, std::size_t depth);

// depth is that of the table itself, and its values are one deeper. parse starts with 0, so the
// value of a top-level key is at depth 1.
Result<Table> convert_table(const ::toml::table& table, const Locator& loc, std::size_t depth) {
  if (depth > MAX_DEPTH) return std::unexpected(too_deep(loc.span(table.source())));
  // Pointers are enough, since the toml++ table stays alive for the whole conversion.
  std::vector<std::pair<const ::toml::key*, const ::toml::node*>> items;
  for (auto&& [k, v] : table) items.emplace_back(&k, &v);
  // toml++ keeps tables sorted; put the keys back in the order of the file.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    const auto& pa = a.first->source().begin;
    const auto& pb = b.first->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  Table out;
  out.inline_form = table.is_inline();
  for (const auto& [k, v] : items) {
    auto value = convert(*v, loc, depth + 1);
    if (!value) return std::unexpected(std::move(value).error());
    out.set(std::string(k->str()), std::move(*value), loc.span(k->source()));
  }
  return out;
}

// Calls itself for array elements and goes through convert_table for tables, so the depth check
// here is what bounds the recursion. The first element that fails ends the whole conversion, and
// no partial Value is returned.
Result<Value> convert(const ::toml::node& node, const Locator& loc, std::size_t depth) {
  auto span = loc.span(node.source());
  if (depth > MAX_DEPTH) return std::unexpected(too_deep(span));
  Value out;
  switch (node.type()) {
    case ::toml::node_type::table: {
      // Passes depth on unchanged, because the table is this very value; convert_table adds the 1
      // for its entries.
      auto t = convert_table(*node.as_table(), loc, depth);
      if (!t) return std::unexpected(std::move(t).error());
      out = Value(std::move(*t));
      break;
    }
    case ::toml::node_type::array: {
      Array arr;
      for (const auto& el : *node.as_array()) {
        auto v = convert(el, loc, depth + 1);
        if (!v) return std::unexpected(std::move(v).error());
        arr.push_back(std::move(*v));
      }
      out = Value(std::move(arr));
      break;
    }
    case ::toml::node_type::string: out = Value(node.as_string()->get()); break;
    case ::toml::node_type::integer: out = Value(static_cast<std::int64_t>(node.as_integer()->get())); break;
    case ::toml::node_type::floating_point: out = Value(node.as_floating_point()->get()); break;
    case ::toml::node_type::boolean: out = Value(node.as_boolean()->get()); break;
    // Dates, times and date-times all become a DateTime that has only the parts the text gave. A
    // plain date leaves time and offset unset.
    case ::toml::node_type::date: {
      auto d = node.as_date()->get();
      DateTime v;
      v.date = Date{d.year, d.month, d.day};
      out = Value(v);
      break;
    }
    case ::toml::node_type::time: {
      auto t = node.as_time()->get();
      DateTime v;
      v.time = Time{t.hour, t.minute, t.second, t.nanosecond};
      out = Value(v);
      break;
    }
    case ::toml::node_type::date_time: {
      auto dt = node.as_date_time()->get();
      DateTime v;
      v.date = Date{dt.date.year, dt.date.month, dt.date.day};
      v.time = Time{dt.time.hour, dt.time.minute, dt.time.second, dt.time.nanosecond};
      // An unset offset means local time and differs from an offset of 0, which write_date_time
      // puts out as "Z".
      if (dt.offset) v.offset_minutes = dt.offset->minutes;
      out = Value(v);
      break;
    }
    default: return std::unexpected(error_at("unsupported value", span));
  }
  // Set after the switch, since each case replaces out as a whole.
  out.set_span(span);
  return out;
}

// toml++ holds integers as signed 64-bit; say so plainly.
std::string parse_message(std::string_view description) {
  // Relies on toml++'s wording, in which the number stands in single quotes just before this text.
  // For '9223372036854775808' the digits between the quotes go into the new message. Any other
  // wording is passed on unchanged.
  constexpr std::string_view marker = "' is not representable in 64 bits";
  auto end = description.find(marker);
  if (end != std::string_view::npos) {
    auto begin = description.rfind('\'', end - 1);
    // begin < end also covers a marker at position 0, where end - 1 wraps around and rfind
    // searches the whole text.
    if (begin != std::string_view::npos && begin < end) {
      return fmt::format("the integer {} is larger than 9223372036854775807, the largest velk reads",
                         description.substr(begin + 1, end - begin - 1));
    }
  }
  return std::string(description);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A look at the text before toml++ reads it, refusing what toml++ handles
// badly: it recurses once per part of a dotted key and per level of inline
// tables and arrays (a long key overflows the stack), and a character beyond
// ASCII outside strings and comments (as toml++ sees them), a table header
// that does not start with a key, a "}" inside an array, or a date-time
// whose "T" has no time after it reach its assertions. Depth counts as the reader's does: a top-level key's value is
// at depth 1.
std::optional<TomlError> prescan(std::string_view text) {
  enum class State { Normal, Comment, Basic, Literal, MultiBasic, MultiLiteral };
  enum class Frame { Top, Inline, Array };
  struct Level {
    Frame frame;
    std::size_t base;  // depth of the table (Top, Inline) or of the elements (Array)
  };
  State state = State::Normal;
  // Nesting is kept in this vector, so the scan itself does not recurse however deep the input
  // goes. The Top level is never popped, because the pops below first test for Array or Inline;
  // levels.back() is therefore valid throughout.
  std::vector<Level> levels{{Frame::Top, 0}};
  bool in_key = true;  // reading a key or a header in the innermost table
  bool in_header = false;
  bool in_bare = false;  // inside a bare value
  bool line_blank = true;  // only white space so far on this line
  std::size_t key_parts = 1;
  auto fail = [](std::string message, std::size_t at) { return error_at(std::move(message), Span{at, at}); };
  // The depth a value starting here would have. After the header `[a.b]`, base is 2; in `c.d =
  // [1]` the key has 2 parts, so the array is at depth 4 and its elements at 5.
  auto value_depth = [&]() {
    const Level& l = levels.back();
    return l.frame == Frame::Array ? l.base : l.base + key_parts;
  };
  auto starts = [&](std::size_t i, std::string_view s) { return text.substr(i, s.size()) == s; };
  // toml++ looks a backslash's next character (after spaces and tabs) up in
  // its Unicode tables, which fail on some characters beyond ASCII.
  auto escapes_beyond_ascii = [&](std::size_t at) {
    std::size_t k = at + 1;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    return k < text.size() && static_cast<unsigned char>(text[k]) >= 0x80;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (state) {
      case State::Comment:
        // Inside a comment or a one-line string, continue skips the structural checks below. A
        // line break is let through to them, since it has to reset the state for the next key.
        if (c != '\n') continue;
        state = State::Normal;
        break;
      case State::Basic:
        if (c == '\\') {
          if (escapes_beyond_ascii(i)) return fail("an escape in a string is followed by a character beyond ASCII", i);
          ++i;
        } else if (c == '"' || c == '\n') state = State::Normal;
        if (c != '\n') continue;
        break;
      case State::Literal:
        if (c == '\'' || c == '\n') state = State::Normal;
        if (c != '\n') continue;
        break;
      case State::MultiBasic:
        if (c == '\\') {
          if (escapes_beyond_ascii(i)) return fail("an escape in a string is followed by a character beyond ASCII", i);
          ++i;
        } else if (starts(i, R"(""")")) {
          while (i + 3 < text.size() && text[i + 3] == '"') ++i;
          // Uses the same rule for runs of quotes as blanked_line, ending on the last quote of the
          // run.
          i += 2;
          state = State::Normal;
        }
        // Line breaks inside a multi-line string are skipped too, so they do not start a new key.
        continue;
      case State::MultiLiteral:
        if (starts(i, "'''")) {
          while (i + 3 < text.size() && text[i + 3] == '\'') ++i;
          i += 2;
          state = State::Normal;
        }
        continue;
      case State::Normal: break;
    }
    if (static_cast<unsigned char>(c) >= 0x80)
      return fail("a character beyond ASCII stands outside a string or comment", i);
    bool top = levels.size() == 1;
    // Saved before this character clears the flag: a "[" opens a header only if nothing but white
    // space came before it on its line, and the "[" itself is not white space.
    bool was_blank = line_blank;
    if (c != ' ' && c != '\t' && c != '\r') line_blank = false;
    // toml++ reads a bare value (a number, a date) up to white space, "]",
    // "}", "," or "#", and a date's space when a digit follows it: a quote,
    // "{" or "[" inside such a value opens nothing, and what follows it is
    // still the value.
    if (!in_key) {
      if (is_bare_char(c) || c == '.' || c == ':' || c == '+') {
        in_bare = true;
      } else if (c == ' ' && in_bare && i + 1 < text.size() && is_digit(text[i + 1])) {
        // 2024-06-01 10:00:00. toml++ guesses a date from few of the value's
        // characters and asserts on a lone digit after its space; in valid
        // TOML no other bare value has a digit after a space.
        if (i + 2 >= text.size() || !is_digit(text[i + 2])) return fail("a date-time has no time after its space", i + 1);
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ']' || c == '}' || c == ',' || c == '#') {
        in_bare = false;
      }
      if (in_bare && (c == '"' || c == '\'' || c == '{' || c == '[')) continue;
    }
    switch (c) {
      case '\n':
        // Only at the top level does a line break start a new key. Inside an array or an inline
        // table the value goes on over the next line.
        if (top) {
          in_key = true;
          in_header = false;
          key_parts = 1;
          line_blank = true;
        }
        break;
      case '#': state = State::Comment; break;
      case '"':
        // A key cannot be a multi-line string, so three quotes in a key are read as an empty
        // string followed by the start of another.
        if (!in_key && starts(i, R"(""")")) {
          state = State::MultiBasic;
          i += 2;
        } else {
          state = State::Basic;
        }
        break;
      case '\'':
        if (!in_key && starts(i, "'''")) {
          state = State::MultiLiteral;
          i += 2;
        } else {
          state = State::Literal;
        }
        break;
      case '.':
        // key_parts starts at 1 and is raised before the test, so the key fails at the very dot
        // that takes it past the limit, before toml++ recurses over it.
        if (in_key && ++key_parts + levels.back().base > MAX_DEPTH)
          return fail(fmt::format("a key has more parts than {}", MAX_DEPTH), i);
        break;
      case '=':
        if (levels.back().frame != Frame::Array) in_key = false;
        break;
      case ',':
        // In an inline table a comma leads to the next key. In an array it leads to another value,
        // and in_key stays false.
        if (levels.back().frame == Frame::Inline) {
          in_key = true;
          key_parts = 1;
        }
        break;
      case '[':
        if (top && was_blank && in_key) {
          // A table header: its key comes after "[" or "[[".
          std::size_t k = i + 1;
          if (k < text.size() && text[k] == '[') ++k;
          while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
          if (k < text.size() && !is_bare_char(text[k]) && text[k] != '"' && text[k] != '\'' && text[k] != ']')
            return fail("a table header starts with a key", k);
          in_header = true;
          // A header's key counts from the root and not from the section before it, so base goes
          // back to 0 while the header is read. This lets the dot check above measure the header's
          // key alone.
          levels.back().base = 0;
          key_parts = 1;
          // The loop's ++i then lands on k, the first character of the header's key, so that a
          // quoted key is read as a string.
          i = k - 1;
        } else if (!in_key) {
          std::size_t d = value_depth();
          if (d > MAX_DEPTH) return fail(fmt::format("values nested deeper than {}", MAX_DEPTH), i);
          // In `a = [[1]]` the outer array is at depth 1, the inner one at 2 and the number at 3.
          levels.push_back({Frame::Array, d + 1});
        }
        break;
      case ']':
        // In `[[a.b]]` the first "]" closes the header and sets base to 2. The second finds
        // neither a header nor an array and changes nothing.
        if (in_header) {
          in_header = false;
          levels.back().base = key_parts;
          key_parts = 1;
        } else if (levels.back().frame == Frame::Array) {
          levels.pop_back();
        }
        break;
      case '{':
        if (!in_key) {
          std::size_t d = value_depth();
          if (d > MAX_DEPTH) return fail(fmt::format("values nested deeper than {}", MAX_DEPTH), i);
          // The keys inside add their own parts to this base: in `a = { b.c = 1 }` the table is at
          // depth 1 and the number at 1 + 2 = 3.
          levels.push_back({Frame::Inline, d});
          in_key = true;
          key_parts = 1;
        }
        break;
      case '}':
        // toml++ asserts on it where an element may stand.
        if (levels.back().frame == Frame::Array) return fail("an array holds a `}` where a value belongs", i);
        if (levels.back().frame == Frame::Inline) {
          levels.pop_back();
          // The outer key was read before this value began, so the scan is back in value position.
          // A comma or a line break decides when the next key starts.
          in_key = false;
        }
        break;
      default:
        // YYYY-MM-DDT needs a time after it.
        if (!in_key && is_digit(c) && (i == 0 || !is_bare_char(text[i - 1])) && i + 11 <= text.size()) {
          // Eleven characters cover the date and its "T". `2024-06-01T` followed by a line break
          // is refused, while `2024-06-01T10` passes here and is left to toml++. The position
          // reported is the one just after the "T".
          std::string_view d = text.substr(i, 11);
          bool date = d[4] == '-' && d[7] == '-' && (d[10] == 'T' || d[10] == 't');
          for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) date = date && is_digit(d[k]);
          if (date && (i + 11 == text.size() || !is_digit(text[i + 11])))
            return fail("a date-time has no time after its `T`", i + 11);
        }
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<Table> parse(std::string_view text) {
  // Must come before toml++ is called: a parse that overflows the stack or hits an assertion
  // cannot be turned into an error afterwards.
  if (auto refused = prescan(text)) return std::unexpected(std::move(*refused).with_source(text));
  Locator loc(text);
  ::toml::parse_result result = ::toml::parse(text);
  if (!result) {
    const auto& err = result.error();
    auto span = loc.span(err.source());
    // Reduces the region to the point where it begins, so a syntax error marks a position and not
    // a range.
    if (span) span->end = span->begin;
    return std::unexpected(error_at(parse_message(err.description()), span).with_source(text));
  }
  auto table = convert_table(result.table(), loc, 0);
  if (!table) return std::unexpected(std::move(table).error().with_source(text));
  return table;
}

// ---- Writing -----------------------------------------------------------------

namespace {

// An empty key is legal in TOML, but only in quotes.
bool is_bare(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), is_bare_char);
}

// An empty array does not count, since no [[name]] header could stand for it; it is written as [].
// A single element that is an inline table or no table at all makes the whole array go inline.
bool is_array_of_tables(const Value& v) {
  if (!v.is_array() || v.as_array().empty()) return false;
  return std::all_of(v.as_array().begin(), v.as_array().end(),
                     [](const Value& el) { return el.is_table() && !el.as_table().inline_form; });
}

bool is_section(const Value& v) { return (v.is_table() && !v.as_table().inline_form) || is_array_of_tables(v); }

void write_date_time(std::string& out, const DateTime& dt) {
  if (dt.date) fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}", dt.date->year, dt.date->month, dt.date->day);
  if (dt.date && dt.time) out += 'T';
  if (dt.time) {
    fmt::format_to(std::back_inserter(out), "{:02}:{:02}:{:02}", dt.time->hour, dt.time->minute, dt.time->second);
    if (dt.time->nanosecond != 0) {
      // Padding to nine digits keeps the place value: 1000 ns becomes 000001000 and, once the
      // zeros are cut, .000001. The loop stops by itself because the number is not 0.
      std::string frac = fmt::format("{:09}", dt.time->nanosecond);
      while (frac.back() == '0') frac.pop_back();
      out += '.';
      out += frac;
    }
  }
  if (dt.offset_minutes) {
    int m = *dt.offset_minutes;
    if (m == 0) {
      out += 'Z';
    } else {
      // The sign is taken off first, since / and % on a negative number would give both parts a
      // minus. An offset of -90 comes out as -01:30.
      char sign = m < 0 ? '-' : '+';
      if (m < 0) m = -m;
      fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", sign, m / 60, m % 60);
    }
  }
}

// Everything below v stays on one line, including tables whose inline_form is false, because no
// header can be written in the middle of a value.
void write_inline_to(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::String: out += write_string(v.as_string()); break;
    case Kind::Integer: out += std::to_string(v.as_integer()); break;
    case Kind::Float: out += write_float(v.as_float()); break;
    case Kind::Boolean: out += v.as_bool() ? "true" : "false"; break;
    case Kind::DateTime: write_date_time(out, v.as_date_time()); break;
    case Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& el : v.as_array()) {
        if (!first) out += ", ";
        first = false;
        write_inline_to(out, el);
      }
      out += ']';
      break;
    }
    case Kind::Table: {
      const auto& t = v.as_table();
      if (t.empty()) {
        out += "{}";
        break;
      }
      out += "{ ";
      bool first = true;
      for (const auto& e : t.entries()) {
        if (!first) out += ", ";
        first = false;
        out += write_key(e.key);
        out += " = ";
        write_inline_to(out, e.value);
      }
      out += " }";
      break;
    }
  }
}

// Quotes each part by itself, so a key that holds a dot stays a single part of the header.
std::string header(const std::vector<std::string>& path) {
  std::string out;
  for (const auto& k : path) {
    if (!out.empty()) out += '.';
    out += write_key(k);
  }
  return out;
}

// Plain values must come before sections: after a header, each `key = value` line belongs to that
// header's table. A table with a = {x = 1} and then b = 2 is therefore written as b, a blank line,
// [a] and x, and the order of the entries changes. path is shared by the whole recursion and is
// the same on return as on entry.
void write_body(std::string& out, const Table& table, std::vector<std::string>& path, const WriteStyle& style) {
  for (const auto& e : table.entries()) {
    if (is_section(e.value)) continue;
    // quote_all_keys reaches only these lines; headers and inline tables call write_key without
    // it.
    out += write_key(e.key, style.quote_all_keys);
    out += " = ";
    write_inline_to(out, e.value);
    out += '\n';
  }
  for (const auto& e : table.entries()) {
    if (!is_section(e.value)) continue;
    path.push_back(e.key);
    if (e.value.is_table()) {
      if (!out.empty()) out += '\n';
      out += "[" + header(path) + "]\n";
      write_body(out, e.value.as_table(), path, style);
    } else {
      // Each element gets its own [[...]] header. Its subsections follow directly, because TOML
      // attaches them to the latest element.
      for (const auto& el : e.value.as_array()) {
        if (!out.empty()) out += '\n';
        out += "[[" + header(path) + "]]\n";
        write_body(out, el.as_table(), path, style);
      }
    }
    path.pop_back();
  }
}

}  // namespace

std::string write_key(std::string_view key, bool force_quotes) {
  if (!force_quotes && is_bare(key)) return std::string(key);
  return write_string(key);
}

std::string write_string(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // As unsigned, bytes from 0x80 up are not mistaken for control characters below 0x20 and pass
    // through unchanged, which keeps UTF-8 text intact.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\u{:04X}", c);
        else
          out += ch;
    }
  }
  out += '"';
  return out;
}

std::string write_float(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";  // "n": nan and inf
  return out;
}

std::string write(const Table& document, WriteStyle style) {
  std::string out;
  std::vector<std::string> path;
  write_body(out, document, path, style);
  return out;
}

// ---- Record helpers ------------------------------------------------------------

std::optional<std::size_t> key_index(std::span<const std::string_view> keys, std::string_view key) {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  return std::nullopt;
}

// Points at the key if its span is known, otherwise at the value. The key is already in the path,
// so callers add only the outer parts.
TomlError unknown_key(const Entry& entry, std::span<const std::string_view> keys) {
  std::string list;
  for (auto k : keys) {
    if (!list.empty()) list += ", ";
    list += fmt::format("`{}`", k);
  }
  TomlError e = error_at(fmt::format("unknown field `{}`, expected one of {}", entry.key, list),
                         entry.key_span ? entry.key_span : entry.value.span());
  e.path.emplace_back(entry.key);
  return e;
}

// A missing key has no place of its own, so the error points at the table that lacks it.
TomlError missing_key(std::string_view key, const Value& table) {
  return error_at(fmt::format("missing field `{}`", key), table.span());
}

TomlError wrong_type(const Value& value, std::string_view expected) {
  return error_at(fmt::format("invalid type: {}, expected {}", value.type_name(), expected), value.span());
}

// The pointer leads into value and is good only as long as value lives unchanged; expect_array
// works the same way.
Result<const Table*> expect_table(const Value& value) {
  if (!value.is_table()) return std::unexpected(wrong_type(value, "a table"));
  return &value.as_table();
}

Result<const Array*> expect_array(const Value& value) {
  if (!value.is_array()) return std::unexpected(wrong_type(value, "an array"));
  return &value.as_array();
}

Result<std::string> expect_string(const Value& value) {
  if (!value.is_string()) return std::unexpected(wrong_type(value, "a string"));
  return value.as_string();
}

Result<bool> expect_bool(const Value& value) {
  if (!value.is_bool()) return std::unexpected(wrong_type(value, "a boolean"));
  return value.as_bool();
}

// Both bounds are inclusive. A float is not converted, so 3.0 fails as a wrong type and not as a
// value out of range.
Result<std::int64_t> expect_integer(const Value& value, std::int64_t min, std::int64_t max) {
  if (!value.is_integer())
    return std::unexpected(wrong_type(value, fmt::format("an integer from {} to {}", min, max)));
  std::int64_t i = value.as_integer();
  if (i < min || i > max)
    return std::unexpected(error_at(
        fmt::format("invalid value: integer `{}`, expected an integer from {} to {}", i, min, max), value.span()));
  return i;
}

// The upper bound is the largest a Value can hold, so only negative numbers are refused and the
// cast cannot wrap.
Result<std::uint64_t> expect_unsigned(const Value& value) {
  auto i = expect_integer(value, 0, std::numeric_limits<std::int64_t>::max());
  if (!i) return std::unexpected(std::move(i).error());
  return static_cast<std::uint64_t>(*i);
}

// Stops at the first element that is not a string and puts its index in the path: ["a", 1] fails
// at [1].
Result<std::vector<std::string>> expect_strings(const Value& value) {
  auto arr = expect_array(value);
  if (!arr) return std::unexpected(std::move(arr).error());
  std::vector<std::string> out;
  for (std::size_t i = 0; i < (*arr)->size(); ++i) {
    const Value& el = (**arr)[i];
    if (!el.is_string()) return std::unexpected(wrong_type(el, "a string").in_index(i, el.span()));
    out.push_back(el.as_string());
  }
  return out;
}

// Reports the first unknown key in the table's order. Keys that are absent are not noticed here;
// missing_key is for those.
Status check_keys(const Table& table, std::span<const std::string_view> keys) {
  for (const auto& e : table.entries())
    if (!key_index(keys, e.key)) return std::unexpected(unknown_key(e, keys));
  return {};
}

}  // namespace velk::core::toml
