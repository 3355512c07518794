#pragma once

// The project's JSON layer: a value type that keeps member order and
// duplicate members, a strict reader with a depth limit, the compact writer,
// and a record reader that walks an object's members once against a table of
// fields.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velk/proto/error.hpp"

namespace velk::proto::json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
// Members in read order; a name may occur more than once.
using Object = std::vector<Member>;

// A number with a fraction or an exponent, or an integer beyond 64 bits.
// The lexeme is kept so a value read is written back as it came.
struct Float {
  double value = 0;
  std::string lexeme;
  bool operator==(const Float&) const = default;
};

enum class Kind { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(std::uint64_t u) : v_(u) {}
  Value(std::uint32_t u) : v_(std::uint64_t{u}) {}
  // A negative integer; a non-negative one is stored as unsigned.
  static Value integer(std::int64_t i);
  Value(Float f) : v_(std::move(f)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(v_.index()); }
  [[nodiscard]] bool is_null() const { return kind() == Kind::Null; }
  [[nodiscard]] bool is_object() const { return kind() == Kind::Object; }
  [[nodiscard]] bool is_array() const { return kind() == Kind::Array; }
  [[nodiscard]] bool is_string() const { return kind() == Kind::String; }

  // Accessors; calling the wrong one is a programming error (throws).
  [[nodiscard]] bool as_bool() const { return std::get<bool>(v_); }
  [[nodiscard]] std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(v_); }
  [[nodiscard]] std::int64_t as_negative() const { return std::get<std::int64_t>(v_); }
  [[nodiscard]] const Float& as_float() const { return std::get<Float>(v_); }
  [[nodiscard]] const std::string& as_string() const { return std::get<std::string>(v_); }
  [[nodiscard]] const Array& as_array() const { return std::get<Array>(v_); }
  [[nodiscard]] Array& as_array() { return std::get<Array>(v_); }
  [[nodiscard]] const Object& as_object() const { return std::get<Object>(v_); }
  [[nodiscard]] Object& as_object() { return std::get<Object>(v_); }

  // The first member of that name, or null when this is no object or has none.
  [[nodiscard]] const Value* find(std::string_view name) const;

  // Byte offset just past this value in the text it was read from (0 when
  // built in code). Errors turn it into a line and a column.
  [[nodiscard]] std::size_t end_offset() const { return end_; }
  void set_end_offset(std::size_t end) { end_ = end; }

  // Structural equality; offsets are not compared.
  bool operator==(const Value& other) const { return v_ == other.v_; }

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, Float, std::string, Array, Object> v_;
  std::size_t end_ = 0;
};

// Line and column counted from 1; 0 when unknown.
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const Position&) const = default;
};

// A failure to read JSON text or a record from a value.
struct ReadError {
  std::string message;  // "missing field `host`"
  std::string path;     // member path, "orgs[1].server"; empty at the top
  std::size_t offset = 0;  // where reading stood, in bytes
  Position position;       // set when the source text is known

  // The message, then " at line L column C" when the position is known.
  [[nodiscard]] std::string display() const;
  [[nodiscard]] Error to_error() const { return Error(display()); }
  bool operator==(const ReadError&) const = default;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;
using ReadStatus = std::expected<void, ReadError>;

inline constexpr std::size_t MAX_DEPTH = 128;

// Reads exactly one JSON value; only white space may follow it. Strict UTF-8;
// nesting deeper than max_depth is refused. Errors carry their position.
ReadResult<Value> parse(std::string_view text, std::size_t max_depth = MAX_DEPTH);

// Fills in a ReadError's position from the text its offset refers to.
void locate(ReadError& error, std::string_view text);

// ---- writing ------------------------------------------------------------

// Compact form: no white space; `"` and `\` escaped; \b \t \n \f \r; other
// characters below U+0020 as \u00xx (lower case); everything else raw UTF-8.
// Invalid UTF-8 in a string is written as U+FFFD. Writing cannot fail.
void write(std::string& out, const Value& value);
void write_string(std::string& out, std::string_view text);
[[nodiscard]] std::string to_string(const Value& value);

// Writes one object member by member: {"a":1,"b":"x"}.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out);
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // Writes the separator and "key": and returns the buffer for the value.
  std::string& key(std::string_view key);
  ObjectWriter& field(std::string_view key, std::string_view text);
  ObjectWriter& field(std::string_view key, const char* text) { return field(key, std::string_view(text)); }
  ObjectWriter& field(std::string_view key, const std::string& text) { return field(key, std::string_view(text)); }
  ObjectWriter& field(std::string_view key, bool b);
  ObjectWriter& field(std::string_view key, std::uint64_t n);
  ObjectWriter& field(std::string_view key, std::uint32_t n) { return field(key, std::uint64_t{n}); }
  ObjectWriter& field(std::string_view key, std::int64_t n);
  ObjectWriter& field(std::string_view key, const Value& v);
  ObjectWriter& field(std::string_view key, std::nullptr_t);
  ObjectWriter& field(std::string_view key, const std::vector<std::string>& list);
  // Writes the member only when the value is present.
  template <class T>
  ObjectWriter& optional(std::string_view key, const std::optional<T>& v) {
    if (v) field(key, *v);
    return *this;
  }
  // Closes the object; the destructor does it too.
  void finish();
  ~ObjectWriter() { finish(); }

 private:
  std::string& out_;
  bool first_ = true;
  bool done_ = false;
};

// ---- record reading -----------------------------------------------------

// Readers of one value into a C++ type, with the reader's texts:
// "invalid type: {what was found}, expected {what}" and
// "invalid value: integer `{n}`, expected u32". String values are never
// quoted in a message. Records provide their own overload of read_value
// (found by ADL) with the same shape.
ReadStatus read_value(const Value& v, std::string& out);
ReadStatus read_value(const Value& v, bool& out);
ReadStatus read_value(const Value& v, std::uint32_t& out);
ReadStatus read_value(const Value& v, std::uint64_t& out);
ReadStatus read_value(const Value& v, Value& out);
ReadStatus read_value(const Value& v, std::pair<std::uint32_t, std::uint32_t>& out);

// "invalid type: {found}, expected {expected}" at the value's end.
ReadError invalid_type(const Value& found, std::string_view expected);
// How a value is named in the reader's messages ("string", "integer `5`",
// "floating point `1.0`", "boolean `true`", "null", "sequence", "map").
std::string describe(const Value& v);
// Adds a member name or an index in front of an error's path.
ReadError in_member(ReadError e, std::string_view name);
ReadError in_index(ReadError e, std::size_t index);

template <class T>
ReadStatus read_value(const Value& v, std::vector<T>& out) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<T> items;
  items.reserve(v.as_array().size());
  std::size_t i = 0;
  for (const Value& e : v.as_array()) {
    T item{};
    if (auto r = read_value(e, item); !r) return std::unexpected(in_index(std::move(r.error()), i));
    items.push_back(std::move(item));
    ++i;
  }
  out = std::move(items);
  return {};
}

// Null and absent alike give none.
template <class T>
ReadStatus read_value(const Value& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (auto r = read_value(v, inner); !r) return r;
  out = std::move(inner);
  return {};
}

// A map from text: held in byte order of its keys; a repeated key keeps its
// last value.
template <class T>
ReadStatus read_value(const Value& v, std::map<std::string, T>& out) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
  std::map<std::string, T> m;
  for (const Member& member : v.as_object()) {
    T item{};
    if (auto r = read_value(member.second, item); !r) return std::unexpected(in_member(std::move(r.error()), member.first));
    m.insert_or_assign(member.first, std::move(item));
  }
  out = std::move(m);
  return {};
}

enum class Presence { Required, Defaulted, Optional };

// Reads a record from an object by walking its members once:
// unknown keys are skipped however often they come (or refused with
// deny_unknown); a known key met twice fails with "duplicate field `x`";
// the first value that fails ends the read; afterwards the first required
// field never met fails with "missing field `x`". A value that is no object
// fails with "invalid type: …, expected struct Name".
//
//   Me me;
//   auto r = json::RecordReader("Me").required("id", me.id).defaulted("orgs", me.orgs).read(v);
//
// Defaulted fields keep whatever the caller put in them when absent; null
// is a wrong type for them unless the target is optional. On failure the
// targets may hold partial data: read into a temporary and hand it on only
// on success.
class RecordReader {
 public:
  // `name` is the record's name as messages show it ("Me" gives "struct Me").
  explicit RecordReader(std::string_view name);

  template <class T>
  RecordReader& required(std::string_view key, T& out) {
    return add(key, Presence::Required, [&out](const Value& v) { return read_value(v, out); });
  }
  template <class T>
  RecordReader& defaulted(std::string_view key, T& out) {
    return add(key, Presence::Defaulted, [&out](const Value& v) { return read_value(v, out); });
  }
  template <class T>
  RecordReader& optional(std::string_view key, std::optional<T>& out) {
    return add(key, Presence::Optional, [&out](const Value& v) { return read_value(v, out); });
  }
  // A field with a reader of its own.
  RecordReader& add(std::string_view key, Presence presence, std::function<ReadStatus(const Value&)> reader);

  // Refuses keys outside the table: "unknown field \"x\", expected one of
  // `a`, `b`" (the record's keys in declared order).
  RecordReader& deny_unknown();
  // A key passed over without being read (a union's tag).
  RecordReader& skip(std::string_view key);

  ReadStatus read(const Value& object) const;
  // Reads from members already split out of an object (a tagged union's
  // payload); `end_offset` is where the object ended.
  ReadStatus read_members(std::span<const Member> members, std::size_t end_offset) const;

 private:
  struct Field {
    std::string_view key;
    Presence presence;
    std::function<ReadStatus(const Value&)> reader;
  };
  std::string name_;
  std::vector<Field> fields_;
  std::vector<std::string_view> skipped_;
  bool deny_unknown_ = false;
};

// Reads an enumeration from a string: the index of its wire name, or
// "unknown variant \"x\", expected one of `a`, `b`", the name received
// quoted as a debug text and cut to 64 bytes.
ReadResult<std::size_t> read_enum(const Value& v, std::span<const std::string_view> names);

// Finds the tag of a union tagged inside its object: the variant's index.
// Refuses a value that is no object ("expected internally tagged enum
// Name"), a tag that is no string ("expected variant identifier"), an unknown
// name, a second tag ("duplicate field `tag`") and a missing one ("missing
// field `tag`"). The payload is then read from the object with
// RecordReader::skip(tag).
ReadResult<std::size_t> read_tag(const Value& v, std::string_view union_name, std::string_view tag,
                                 std::span<const std::string_view> names);

// The first JSON value of a text, read as an object tagged inside by `tag`
// (a union). The tag's value is checked as soon as it has been read, so an
// unknown variant is reported there whatever follows; the other members are
// kept in order. Nothing after the object's closing brace is looked at:
// `end_offset` is just past it. Errors carry their position; a value that is
// no object fails with "expected internally tagged enum {union_name}".
struct Tagged {
  std::size_t index = 0;
  Object members;
  std::size_t end_offset = 0;
};
ReadResult<Tagged> parse_tagged(std::string_view text, std::string_view union_name, std::string_view tag,
                                std::span<const std::string_view> names, std::size_t max_depth = MAX_DEPTH);

// Parses text and reads it with read_value; the error gets its position.
template <class T>
ReadResult<T> read_text(std::string_view text) {
  auto value = parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  T out{};
  if (auto r = read_value(*value, out); !r) {
    ReadError e = std::move(r.error());
    locate(e, text);
    return std::unexpected(std::move(e));
  }
  return out;
}

}  // namespace velk::proto::json
