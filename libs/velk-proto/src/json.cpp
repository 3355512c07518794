/*
 * Parses JSON text into Value trees, writes such trees back, and fills typed records from them.
 * nlohmann's SAX parser sends events to Builder, which assembles the tree and notes for each value
 * the byte offset where it ended. The record readers report errors with that offset and a path
 * that grows as the error passes outward, and locate() turns the offset into a line and column.
 * parse_tagged() runs the same builder under a handler that checks the tag early and stops after
 * one object.
 */
#include "velk/proto/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "velk/proto/unicode.hpp"

namespace velk::proto::json {

namespace {

// Received names and numbers are shown quoted and cut to this many bytes:
// they reach log lines and the web service's error displays.
constexpr std::size_t MAX_QUOTED = 64;

}  // namespace

// A non-negative number is stored as unsigned, so an integer has one form whichever way it
// arrived, and read_unsigned() need not look for positive values among the signed ones.
Value Value::integer(std::int64_t i) {
  if (i >= 0) return Value(static_cast<std::uint64_t>(i));
  Value v;
  v.v_ = i;
  return v;
}

// Goes through the members in order, so the first of two equal names wins. The pointer leads into
// this value and is good only while the object stays unchanged.
const Value* Value::find(std::string_view name) const {
  if (!is_object()) return nullptr;
  for (const Member& m : as_object()) {
    if (m.first == name) return &m.second;
  }
  return nullptr;
}

std::string ReadError::display() const {
  if (position.line == 0) return message;
  return fmt::format("{} at line {} column {}", message, position.line, position.column);
}

void locate(ReadError& error, std::string_view text) {
  std::size_t end = std::min(error.offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  // The position is that of the last byte read: a line feed read last
  // still belongs to its line.
  for (std::size_t i = 0; i + 1 < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // Nothing read (an empty text) is the first column all the same.
  error.position = Position{line, std::max<std::size_t>(end - line_start, 1)};
}

// ---- reading --------------------------------------------------------------

namespace {

// An input iterator that records how far the parser has read, so each event
// can be given the offset where its value ended.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p = nullptr;
  // Points at a variable outside the iterator. The parser copies iterators freely, and this way
  // each copy reports its progress to the same place.
  const char** furthest = nullptr;

  reference operator*() const { return *p; }
  CountingIterator& operator++() {
    *furthest = ++p;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  // Compares the position alone; that is how the parser recognizes the end of the text.
  bool operator==(const CountingIterator& o) const { return p == o.p; }
};

using Json = nlohmann::json;

// Builds a Value from the parser's events without recursion.
class Builder {
 public:
  // The furthest pointer must be the one the iterators advance, and the text must outlive the
  // builder, since offsets are differences from its start.
  Builder(std::string_view text, const char** furthest, std::size_t max_depth)
      : begin_(text.data()), furthest_(furthest), max_depth_(max_depth) {}

  bool null() { return put(Value()); }
  bool boolean(bool b) { return put(Value(b)); }
  bool number_integer(Json::number_integer_t i) { return put_number(Value::integer(i)); }
  bool number_unsigned(Json::number_unsigned_t u) { return put_number(Value(static_cast<std::uint64_t>(u))); }
  // The lexeme is kept with the number so that writing it again gives the received spelling: 1.50
  // stays 1.50.
  bool number_float(Json::number_float_t d, const std::string& lexeme) {
    return put_number(Value(Float{d, lexeme}));
  }
  // Strings and keys are copied: the lexer reuses its buffer, while a moved-from
  // buffer would have to grow again from nothing for the next token.
  bool string(std::string& s) { return put(Value(std::string(s))); }
  // JSON text has no binary values; they occur only in the library's binary formats.
  bool binary(Json::binary_t&) { return false; }

  // The size argument is ignored: JSON text does not announce how many elements follow.
  bool start_object(std::size_t) { return open(Value(Object{})); }
  bool key(std::string& k) {
    // Held until the value arrives; place() then moves it into the member.
    key_ = k;
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value(Array{})); }
  bool end_array() { return close(); }

  // Keeps the reason from the library's text and drops its prefix and position, since locate()
  // supplies the position. The example below comes out as "syntax error ...". Returning false ends
  // the parse.
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& ex) {
    std::string message;
    if (ex.id == 406) {
      // "[json.exception.out_of_range.406] number overflow parsing '1e400'"
      message = "number out of range: " + unicode::quote_debug(token, MAX_QUOTED);
    } else {
      // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
      std::string_view what = ex.what();
      if (auto bracket = what.find("] "); what.starts_with("[json.exception.") && bracket != what.npos)
        what.remove_prefix(bracket + 2);
      if (auto colon = what.find(": "); what.starts_with("parse error") && colon != what.npos)
        what.remove_prefix(colon + 2);
      // The parser quotes the last bytes it read, which may be part of a secret.
      if (auto last = what.find("; last read"); last != what.npos) what = what.substr(0, last);
      message = what;
    }
    error_ = ReadError{std::move(message), {}, position, {}};
    return false;
  }

  Value& root() { return root_; }
  std::optional<ReadError>& error() { return error_; }

 private:
  std::size_t offset() const { return static_cast<std::size_t>(*furthest_ - begin_); }

  // Places the next value: as the root, as a new element of an array or as
  // the member named by the last key.
  Value& place(Value&& v) {
    // Returns the value at its final place, not the argument, because open() needs that address.
    if (stack_.empty()) return root_ = std::move(v);
    Value& top = *stack_.back();
    if (top.is_array()) return top.as_array().emplace_back(std::move(v));
    // Objects are lists of members in the order received, and equal names are all kept. The record
    // readers depend on this to notice duplicates.
    return top.as_object().emplace_back(std::move(key_), std::move(v)).second;
  }

  bool put(Value v) {
    v.set_end_offset(offset());
    place(std::move(v));
    return true;
  }

  // The lexer reads one byte past a number unless the text ended; a valid
  // number ends in a digit and the byte after it never is one.
  bool put_number(Value v) {
    std::size_t end = offset();
    // In "[12," the comma has been read by the time the number is reported: the offset is 4, byte
    // 3 is no digit, so the number ends at 3. In a bare "12" the last byte read is a digit and the
    // offset 2 stands.
    if (end > 0 && (begin_[end - 1] < '0' || begin_[end - 1] > '9')) --end;
    v.set_end_offset(end);
    place(std::move(v));
    return true;
  }

  bool open(Value container) {
    // Checked before the container is placed. With a limit of 2, "[[1]]" is accepted and the third
    // bracket of "[[[" fails; with 0 only scalars get through.
    if (stack_.size() >= max_depth_) {
      error_ = ReadError{"recursion limit exceeded", {}, offset(), {}};
      return false;
    }
    // The container goes to its place in the tree while still empty and is filled there, so
    // closing it needs no move.
    stack_.push_back(&place(std::move(container)));
    return true;
  }

  bool close() {
    // Only now is the container's end known. TaggedHandler relies on this happening before its own
    // check of the closed object.
    stack_.back()->set_end_offset(offset());
    stack_.pop_back();
    return true;
  }

  const char* begin_;
  const char** furthest_;
  std::size_t max_depth_;
  Value root_;
  std::string key_;  // name of the member whose value comes next
  // Open containers; pointers stay valid because only the innermost one grows.
  std::vector<Value*> stack_;
  std::optional<ReadError> error_;
};

}  // namespace

// The builder and both iterators share the local furthest pointer, which is how a value's event
// learns how far the text has been read.
ReadResult<Value> parse(std::string_view text, std::size_t max_depth) {
  const char* furthest = text.data();
  Builder builder(text, &furthest, max_depth);
  CountingIterator first{text.data(), &furthest};
  CountingIterator last{text.data() + text.size(), &furthest};
  // The last two arguments are strict and ignore_comments: anything but whitespace after the value
  // is an error, and so are comments.
  bool ok = Json::sax_parse(first, last, &builder, Json::input_format_t::json, true, false);
  if (!ok) {
    // The fallback covers a stop for which the builder recorded no reason.
    ReadError e = builder.error() ? std::move(*builder.error()) : ReadError{"unreadable JSON", {}, 0, {}};
    locate(e, text);
    return std::unexpected(std::move(e));
  }
  return std::move(builder.root());
}

// ---- writing --------------------------------------------------------------

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at s[i] (2 to 4), or of its longest
// valid beginning as a negative number (a maximal subpart, replaced by one
// U+FFFD).
int utf8_sequence(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  int len;
  // These bounds apply to the second byte, which some lead bytes restrict further; from the third
  // byte on the full range is restored.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    // E0 followed by less than A0 would be an overlong form, and ED followed by more than 9F a
    // surrogate.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    // F0 followed by less than 90 would be overlong, and F4 followed by more than 8F would pass
    // U+10FFFF.
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    // A stray continuation byte, C0, C1, or anything from F5 up cannot begin a sequence and is
    // replaced alone.
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    // The text may end inside a sequence: E2 82 at the very end returns -2, so both bytes become a
    // single replacement character.
    if (i + k >= s.size()) return -k;
    auto c = static_cast<unsigned char>(s[i + k]);
    if (c < lo || c > hi) return -k;
    lo = 0x80;
    hi = 0xBF;
  }
  return len;
}

}  // namespace

// Copies unchanged stretches in one piece: run marks where the pending stretch begins and i moves
// ahead. For a"b the quote at 1 flushes the a, adds the escape and sets run to 2, and the last
// append copies the b. Invalid UTF-8 is replaced, so the output is valid UTF-8 whatever the input.
void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  std::size_t run = 0;  // start of bytes not yet copied
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      int n = utf8_sequence(text, i);
      if (n > 0) {
        i += static_cast<std::size_t>(n);
        continue;
      }
      // Flushes what came before the bad bytes; run must then skip them, or they would be copied
      // with the next stretch.
      out.append(text.substr(run, i - run));
      out.append(kReplacement);
      i += static_cast<std::size_t>(-n);
      run = i;
      continue;
    }
    out.append(text.substr(run, i - run));
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        // Only bytes below 0x20 get here, so the first two hex digits are always zero; 0x1b ends
        // in 1b.
        char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, sizeof esc);
      }
    }
    ++i;
    run = i;
  }
  out.append(text.substr(run));
  out.push_back('"');
}

namespace {

void write_float(std::string& out, const Float& f) {
  if (!f.lexeme.empty()) {
    out.append(f.lexeme);
  } else if (std::isfinite(f.value)) {
    // Shortest form that reads back as the same double, and as a float.
    std::size_t start = out.size();
    fmt::format_to(std::back_inserter(out), "{}", f.value);
    // A whole number such as 3.0 is formatted as "3" and would read back as an integer, hence the
    // ".0". The search begins at start, so a dot written earlier in out does not count.
    if (out.find_first_of(".e", start) == std::string::npos) out.append(".0");
  } else {
    // JSON has no spelling for infinity or NaN.
    out.append("null");
  }
}

}  // namespace

// Recurses once per level of nesting. A parsed value is as deep as max_depth allowed; one built in
// code has no such bound.
void write(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::Null: out.append("null"); break;
    case Kind::Bool: out.append(value.as_bool() ? "true" : "false"); break;
    case Kind::Unsigned: fmt::format_to(std::back_inserter(out), "{}", value.as_unsigned()); break;
    case Kind::Negative: fmt::format_to(std::back_inserter(out), "{}", value.as_negative()); break;
    case Kind::Float: write_float(out, value.as_float()); break;
    case Kind::String: write_string(out, value.as_string()); break;
    case Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Value& e : value.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write(out, e);
      }
      out.push_back(']');
      break;
    }
    case Kind::Object: {
      ObjectWriter w(out);
      for (const Member& m : value.as_object()) w.field(m.first, m.second);
      break;
    }
  }
}

std::string to_string(const Value& value) {
  std::string out;
  write(out, value);
  return out;
}

ObjectWriter::ObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }

// Writes the comma, the name and the colon, then returns the output for the value. The caller must
// append exactly one value before the next key, or the object is malformed.
std::string& ObjectWriter::key(std::string_view key) {
  if (!first_) out_.push_back(',');
  first_ = false;
  write_string(out_, key);
  out_.push_back(':');
  return out_;
}

ObjectWriter& ObjectWriter::field(std::string_view k, std::string_view text) {
  write_string(key(k), text);
  return *this;
}

ObjectWriter& ObjectWriter::field(std::string_view k, bool b) {
  key(k).append(b ? "true" : "false");
  return *this;
}

ObjectWriter& ObjectWriter::field(std::string_view k, std::uint64_t n) {
  fmt::format_to(std::back_inserter(key(k)), "{}", n);
  return *this;
}

ObjectWriter& ObjectWriter::field(std::string_view k, std::int64_t n) {
  fmt::format_to(std::back_inserter(key(k)), "{}", n);
  return *this;
}

ObjectWriter& ObjectWriter::field(std::string_view k, const Value& v) {
  write(key(k), v);
  return *this;
}

ObjectWriter& ObjectWriter::field(std::string_view k, std::nullptr_t) {
  key(k).append("null");
  return *this;
}

ObjectWriter& ObjectWriter::field(std::string_view k, const std::vector<std::string>& list) {
  std::string& out = key(k);
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.push_back(',');
    write_string(out, list[i]);
  }
  out.push_back(']');
  return *this;
}

void ObjectWriter::finish() {
  // The closing brace is written once, however often finish() is called.
  if (done_) return;
  done_ = true;
  out_.push_back('}');
}

// ---- record reading -------------------------------------------------------

namespace {

// Records only the byte offset where the value ended, as the text is not at hand here; locate()
// needs it to fill in the position.
ReadError error_at(const Value& v, std::string message) { return ReadError{std::move(message), {}, v.end_offset(), {}}; }

std::string one_of(std::span<const std::string_view> names) {
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

// Precondition: v is a string. read_enum() checks that before it comes here.
ReadError unknown_variant(const Value& v, std::span<const std::string_view> names) {
  return error_at(v, fmt::format("unknown variant {}, expected {}", unicode::quote_debug(v.as_string(), MAX_QUOTED),
                                 one_of(names)));
}

template <class T>
ReadStatus read_unsigned(const Value& v, T& out, std::string_view name) {
  if (v.kind() == Kind::Unsigned) {
    std::uint64_t u = v.as_unsigned();
    // Compared before the cast, which would wrap: 4294967296 read into 32 bits is refused instead
    // of becoming 0.
    if (u > std::numeric_limits<T>::max()) {
      return std::unexpected(error_at(v, fmt::format("invalid value: integer `{}`, expected {}", u, name)));
    }
    out = static_cast<T>(u);
    return {};
  }
  // A negative number is an integer of the wrong range, so the message says invalid value and not
  // invalid type.
  if (v.kind() == Kind::Negative) {
    return std::unexpected(
        error_at(v, fmt::format("invalid value: integer `{}`, expected {}", v.as_negative(), name)));
  }
  // An integer literal beyond 64 bits arrives as a float; it is still an
  // integer out of range, not a wrong type.
  if (v.kind() == Kind::Float && !v.as_float().lexeme.empty() &&
      v.as_float().lexeme.find_first_of(".eE") == std::string::npos) {
    return std::unexpected(
        error_at(v, fmt::format("invalid value: integer `{}`, expected {}", v.as_float().lexeme, name)));
  }
  return std::unexpected(invalid_type(v, name));
}

}  // namespace

// Numbers and booleans are shown with their value, a string only by its kind, so its content does
// not reach the error text.
std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned: return fmt::format("integer `{}`", v.as_unsigned());
    case Kind::Negative: return fmt::format("integer `{}`", v.as_negative());
    case Kind::Float: {
      std::string f;
      write_float(f, v.as_float());
      return fmt::format("floating point `{}`", f);
    }
    case Kind::String: return "string";
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

ReadError invalid_type(const Value& found, std::string_view expected) {
  return error_at(found, fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

// The path is built from the inside out, each level putting its own name in front. An error in the
// second element of part starts as "[1]", becomes "part[1]" here, and "event.part[1]" one level
// up; no dot goes before a bracket.
ReadError in_member(ReadError e, std::string_view name) {
  if (e.path.empty()) {
    e.path = std::string(name);
  } else if (e.path.front() == '[') {
    e.path.insert(0, name);
  } else {
    e.path = fmt::format("{}.{}", name, e.path);
  }
  return e;
}

// The counterpart for arrays: index 2 in front of "name" gives "[2].name", and in front of "[0]"
// gives "[2][0]".
ReadError in_index(ReadError e, std::size_t index) {
  std::string prefix = fmt::format("[{}]", index);
  if (!e.path.empty() && e.path.front() != '[') prefix.push_back('.');
  e.path.insert(0, prefix);
  return e;
}

ReadStatus read_value(const Value& v, std::string& out) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  out = v.as_string();
  return {};
}

ReadStatus read_value(const Value& v, bool& out) {
  if (v.kind() != Kind::Bool) return std::unexpected(invalid_type(v, "a boolean"));
  out = v.as_bool();
  return {};
}

ReadStatus read_value(const Value& v, std::uint32_t& out) { return read_unsigned(v, out, "u32"); }
ReadStatus read_value(const Value& v, std::uint64_t& out) { return read_unsigned(v, out, "u64"); }

ReadStatus read_value(const Value& v, Value& out) {
  out = v;
  return {};
}

ReadStatus read_value(const Value& v, std::pair<std::uint32_t, std::uint32_t>& out) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a tuple of size 2"));
  const Array& a = v.as_array();
  if (a.size() != 2) {
    return std::unexpected(error_at(v, fmt::format("invalid length {}, expected a tuple of size 2", a.size())));
  }
  // Both halves are read into a local, so a bad second number leaves out untouched.
  std::pair<std::uint32_t, std::uint32_t> p;
  if (auto r = read_value(a[0], p.first); !r) return std::unexpected(in_index(std::move(r.error()), 0));
  if (auto r = read_value(a[1], p.second); !r) return std::unexpected(in_index(std::move(r.error()), 1));
  out = p;
  return {};
}

RecordReader::RecordReader(std::string_view name) : name_(name) { fields_.reserve(8); }

RecordReader& RecordReader::add(std::string_view key, Presence presence,
                                std::function<ReadStatus(const Value&)> reader) {
  fields_.push_back(Field{key, presence, std::move(reader)});
  return *this;
}

RecordReader& RecordReader::deny_unknown() {
  deny_unknown_ = true;
  return *this;
}

// A skipped key is accepted even under deny_unknown(), and neither its value nor a repetition of
// it is checked.
RecordReader& RecordReader::skip(std::string_view key) {
  skipped_.push_back(key);
  return *this;
}

ReadStatus RecordReader::read(const Value& object) const {
  if (!object.is_object()) return std::unexpected(invalid_type(object, "struct " + name_));
  return read_members(object.as_object(), object.end_offset());
}

// Handles members in the order received and stops at the first error. The readers store as they
// go, so on failure some targets may already be changed; a caller that needs all or nothing reads
// into a temporary. The end offset is passed separately because a bare list of members has none,
// and a missing field is reported there.
ReadStatus RecordReader::read_members(std::span<const Member> members, std::size_t end_offset) const {
  // Records have a handful of fields; a small flag per field is enough.
  std::vector<bool> met(fields_.size(), false);
  for (const Member& m : members) {
    // A linear search per member, which suits records this small. The position found also indexes
    // the met flags.
    auto field = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return f.key == m.first; });
    if (field == fields_.end()) {
      bool skipped = std::find(skipped_.begin(), skipped_.end(), m.first) != skipped_.end();
      if (!skipped && deny_unknown_) {
        std::vector<std::string_view> keys;
        for (const Field& f : fields_) keys.push_back(f.key);
        std::string message =
            fmt::format("unknown field {}, expected {}", unicode::quote_debug(m.first, MAX_QUOTED), one_of(keys));
        return std::unexpected(in_member(error_at(m.second, std::move(message)), m.first));
      }
      continue;
    }
    auto index = static_cast<std::size_t>(field - fields_.begin());
    // Checked before the reader runs, so the second value never overwrites the first.
    if (met[index]) {
      return std::unexpected(in_member(error_at(m.second, fmt::format("duplicate field `{}`", m.first)), m.first));
    }
    met[index] = true;
    if (auto r = field->reader(m.second); !r) return std::unexpected(in_member(std::move(r.error()), m.first));
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // Only required fields must be present. For the others the reader was simply not called and
    // the target keeps what it held.
    if (!met[i] && fields_[i].presence == Presence::Required) {
      return std::unexpected(ReadError{fmt::format("missing field `{}`", fields_[i].key), {}, end_offset, {}});
    }
  }
  return {};
}

// Returns the position in names, so the order of that list is part of the contract with the
// caller. The comparison is exact, case included.
ReadResult<std::size_t> read_enum(const Value& v, std::span<const std::string_view> names) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "variant identifier"));
  auto it = std::find(names.begin(), names.end(), v.as_string());
  if (it == names.end()) return std::unexpected(unknown_variant(v, names));
  return static_cast<std::size_t>(it - names.begin());
}

ReadResult<std::size_t> read_tag(const Value& v, std::string_view union_name, std::string_view tag,
                                 std::span<const std::string_view> names) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, fmt::format("internally tagged enum {}", union_name)));
  std::optional<std::size_t> found;
  // Goes on after the tag is found, so that a second one is reported instead of silently ignored.
  for (const Member& m : v.as_object()) {
    if (m.first != tag) continue;
    if (found) return std::unexpected(error_at(m.second, fmt::format("duplicate field `{}`", tag)));
    auto index = read_enum(m.second, names);
    if (!index) return std::unexpected(std::move(index.error()));
    found = *index;
  }
  if (!found) return std::unexpected(ReadError{fmt::format("missing field `{}`", tag), {}, v.end_offset(), {}});
  return *found;
}

// ---- tagged top-level object ----------------------------------------------

namespace {

// Feeds the builder and watches the top-level object: its tag is checked as
// soon as its value is complete, and parsing stops at the object's closing
// brace.
class TaggedHandler {
 public:
  // The handler keeps its own copies of the text start and the furthest pointer, because it
  // reports errors at key events, where no value exists to give an offset.
  TaggedHandler(std::string_view text, const char** furthest, std::size_t max_depth, std::string_view union_name,
                std::string_view tag, std::span<const std::string_view> names)
      : b_(text, furthest, max_depth),
        begin_(text.data()),
        furthest_(furthest),
        union_name_(union_name),
        tag_(tag),
        names_(names) {}

  // The builder must come first in these pairs: check_tag() looks at the value in the tree, so it
  // has to be stored already. If the builder refuses, the check is not run.
  bool null() { return b_.null() && after_scalar(); }
  bool boolean(bool v) { return b_.boolean(v) && after_scalar(); }
  bool number_integer(Json::number_integer_t i) { return b_.number_integer(i) && after_scalar(); }
  bool number_unsigned(Json::number_unsigned_t u) { return b_.number_unsigned(u) && after_scalar(); }
  bool number_float(Json::number_float_t d, const std::string& lexeme) {
    return b_.number_float(d, lexeme) && after_scalar();
  }
  bool string(std::string& s) { return b_.string(s) && after_scalar(); }
  bool binary(Json::binary_t& v) { return b_.binary(v); }

  bool start_object(std::size_t n) {
    if (!b_.start_object(n)) return false;
    // Counted only once the builder has accepted the container. At depth 1 the parser is directly
    // inside the outermost one.
    ++depth_;
    return true;
  }
  bool start_array(std::size_t n) {
    if (!b_.start_array(n)) return false;
    ++depth_;
    return true;
  }
  bool end_object() { return b_.end_object() && after_close(); }
  bool end_array() { return b_.end_array() && after_close(); }

  bool key(std::string& k) {
    // Depth 1 with a key means the top-level object itself, so an equally named member further in
    // is left alone.
    if (depth_ == 1 && k == tag_) {
      if (index_) {
        fail(ReadError{fmt::format("duplicate field `{}`", tag_), {}, offset(), {}});
        return false;
      }
      // Stays set until the tag's value is complete. If that value is a container, the scalars
      // inside it are at depth 2 or more and do not trigger the check; its closing does.
      expecting_tag_ = true;
    }
    return b_.key(k);
  }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& ex) {
    return b_.parse_error(position, token, ex);
  }

  [[nodiscard]] bool done() const { return done_; }
  Builder& builder() { return b_; }
  [[nodiscard]] std::optional<std::size_t> index() const { return index_; }

 private:
  std::size_t offset() const { return static_cast<std::size_t>(*furthest_ - begin_); }

  // Stores the reason in the builder's error slot, the same one parse_error() uses, so
  // parse_tagged() has one place to look.
  void fail(ReadError e) { b_.error() = std::move(e); }

  bool after_scalar() {
    // A scalar at depth 0 is the whole text, which rules out an object.
    if (depth_ == 0) return not_object();
    if (depth_ == 1 && expecting_tag_) return check_tag();
    return true;
  }

  bool after_close() {
    --depth_;
    if (depth_ == 0) {
      // An array at the top is recognized only when it closes, and is then reported with its own
      // end offset.
      if (!b_.root().is_object()) return not_object();
      if (!index_) {
        fail(ReadError{fmt::format("missing field `{}`", tag_), {}, offset(), {}});
        return false;
      }
      done_ = true;
      return false;  // stop: what follows is the caller's business
    }
    if (depth_ == 1 && expecting_tag_) return check_tag();
    return true;
  }

  bool not_object() {
    fail(invalid_type(b_.root(), fmt::format("internally tagged enum {}", union_name_)));
    return false;
  }

  bool check_tag() {
    expecting_tag_ = false;
    // The value just completed is the last member of the root, since nothing has been added after
    // it. read_enum() also rejects a tag that is not a string.
    auto index = read_enum(b_.root().as_object().back().second, names_);
    if (!index) {
      fail(std::move(index.error()));
      return false;
    }
    index_ = *index;
    return true;
  }

  Builder b_;
  const char* begin_;
  const char** furthest_;
  std::string_view union_name_;
  std::string_view tag_;
  std::span<const std::string_view> names_;
  std::size_t depth_ = 0;
  bool expecting_tag_ = false;
  bool done_ = false;
  std::optional<std::size_t> index_;
};

}  // namespace

// Reads one tagged object from the start of the text and leaves what follows unread. On success
// the members come back in their order without the tag, along with the tag's index in names and
// the offset after the closing brace: 12 for {"type":"a"} with more text behind it.
ReadResult<Tagged> parse_tagged(std::string_view text, std::string_view union_name, std::string_view tag,
                                std::span<const std::string_view> names, std::size_t max_depth) {
  const char* furthest = text.data();
  TaggedHandler handler(text, &furthest, max_depth, union_name, tag, names);
  CountingIterator first{text.data(), &furthest};
  CountingIterator last{text.data() + text.size(), &furthest};
  // The result is ignored on purpose: the handler returns false to stop at the closing brace, so
  // success looks like failure here and done() has to tell them apart.
  Json::sax_parse(first, last, &handler, Json::input_format_t::json, false, false);
  if (!handler.done()) {
    auto& error = handler.builder().error();
    ReadError e = error ? std::move(*error) : ReadError{"unreadable JSON", {}, 0, {}};
    locate(e, text);
    return std::unexpected(std::move(e));
  }
  Value& root = handler.builder().root();
  // The index can be dereferenced because done() is set only after the tag has been accepted.
  Tagged out{*handler.index(), {}, root.end_offset()};
  Object& members = root.as_object();
  out.members.reserve(members.size());
  for (Member& m : members) {
    // The members are moved out one by one, which leaves the builder's tree hollow; it is not used
    // again.
    if (m.first != tag) out.members.push_back(std::move(m));
  }
  return out;
}

}  // namespace velk::proto::json
