#pragma once

// The project's TOML layer: a document model that keeps the file's key order
// and byte spans, a reader over toml++ (TOML 1.1), errors with key paths and
// a display that never shows a string's content, helpers for reading records
// with fixed key lists, and a writer that keeps the order it is given.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/proto/error.hpp"

namespace velk::core::toml {

inline constexpr std::size_t MAX_DEPTH = 256;

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const Span&) const = default;
};

using PathElement = std::variant<std::string, std::size_t>;

struct TomlError {
  std::string message;
  std::optional<Span> span;
  // Keys (and array indices) leading to the failure, outermost first.
  std::vector<PathElement> path;
  // The document's text, for the line and column and the shown line.
  std::optional<std::string> source;
  // False for files of secrets: the display then shows no source text.
  bool show_source = true;

  // "org[1].server.port"; empty at the top.
  [[nodiscard]] std::string path_text() const;
  // Line and column (in characters), counted from 1, when known.
  [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> line_column() const;
  // The message, the key path, the position, and the offending line with
  // every quoted string shown as "…".
  [[nodiscard]] std::string display() const;
  // Names the fields, never the source.
  [[nodiscard]] std::string debug() const;
  [[nodiscard]] proto::Error to_error() const { return proto::Error(display()); }

  // Puts a key (or an index) at the front of the path; the span is set when
  // there is none yet.
  TomlError in_key(std::string key, std::optional<Span> where) &&;
  TomlError in_index(std::size_t index, std::optional<Span> where) &&;
  TomlError with_source(std::string_view text) &&;
};

template <class T>
using Result = std::expected<T, TomlError>;
using Status = std::expected<void, TomlError>;

struct Date {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  bool operator==(const Date&) const = default;
};

struct Time {
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned nanosecond = 0;
  bool operator==(const Time&) const = default;
};

// A local date, a local time, a local date-time or an offset date-time.
struct DateTime {
  std::optional<Date> date;
  std::optional<Time> time;
  std::optional<int> offset_minutes;
  bool operator==(const DateTime&) const = default;
};

class Value;
using Array = std::vector<Value>;
struct Entry;

// A table with its keys in the order they were read or set.
class Table {
 public:
  // The members that need a complete Entry are defined after it.
  Table();
  Table(const Table&);
  Table(Table&&) noexcept;
  Table& operator=(const Table&);
  Table& operator=(Table&&) noexcept;
  ~Table();

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] bool empty() const;
  [[nodiscard]] const Value* find(std::string_view key) const;
  [[nodiscard]] Value* find(std::string_view key);
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Replaces the value in its place, or appends the key.
  void set(std::string key, Value value, std::optional<Span> key_span = std::nullopt);
  bool erase(std::string_view key);
  // Byte order of the keys.
  void sort_by_key();

  // Written as an inline table.
  bool inline_form = false;

  bool operator==(const Table& other) const;

 private:
  std::vector<Entry> entries_;
};

enum class Kind { String, Integer, Float, Boolean, DateTime, Array, Table };

class Value {
 public:
  Value() : v_(std::string()) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::int64_t i) : v_(i) {}
  Value(int i) : v_(std::int64_t{i}) {}
  Value(double d) : v_(d) {}
  Value(bool b) : v_(b) {}
  Value(DateTime d) : v_(d) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Table t) : v_(std::move(t)) {}

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(v_.index()); }
  [[nodiscard]] bool is_string() const { return kind() == Kind::String; }
  [[nodiscard]] bool is_integer() const { return kind() == Kind::Integer; }
  [[nodiscard]] bool is_float() const { return kind() == Kind::Float; }
  [[nodiscard]] bool is_bool() const { return kind() == Kind::Boolean; }
  [[nodiscard]] bool is_date_time() const { return kind() == Kind::DateTime; }
  [[nodiscard]] bool is_array() const { return kind() == Kind::Array; }
  [[nodiscard]] bool is_table() const { return kind() == Kind::Table; }

  [[nodiscard]] const std::string& as_string() const { return std::get<std::string>(v_); }
  [[nodiscard]] std::int64_t as_integer() const { return std::get<std::int64_t>(v_); }
  [[nodiscard]] double as_float() const { return std::get<double>(v_); }
  [[nodiscard]] bool as_bool() const { return std::get<bool>(v_); }
  [[nodiscard]] const DateTime& as_date_time() const { return std::get<DateTime>(v_); }
  [[nodiscard]] const Array& as_array() const { return std::get<Array>(v_); }
  [[nodiscard]] Array& as_array() { return std::get<Array>(v_); }
  [[nodiscard]] const Table& as_table() const { return std::get<Table>(v_); }
  [[nodiscard]] Table& as_table() { return std::get<Table>(v_); }

  // "string", "integer", "float", "boolean", "date-time", "array", "table".
  [[nodiscard]] std::string_view type_name() const;

  // Where the value stood in the text it was read from.
  [[nodiscard]] std::optional<Span> span() const { return span_; }
  void set_span(std::optional<Span> span) { span_ = span; }

  // Structural equality; spans and the inline form are not compared.
  bool operator==(const Value& other) const { return v_ == other.v_; }

 private:
  std::variant<std::string, std::int64_t, double, bool, DateTime, Array, Table> v_;
  std::optional<Span> span_;
};

struct Entry {
  std::string key;
  Value value;
  std::optional<Span> key_span;
};

inline Table::Table() = default;
inline Table::Table(const Table&) = default;
inline Table::Table(Table&&) noexcept = default;
inline Table& Table::operator=(const Table&) = default;
inline Table& Table::operator=(Table&&) noexcept = default;
inline Table::~Table() = default;
inline std::size_t Table::size() const { return entries_.size(); }
inline bool Table::empty() const { return entries_.empty(); }

// Parses a whole document (TOML 1.1). The top-level table's entries, and
// every table's, come in the order of the file. Errors carry the text.
Result<Table> parse(std::string_view text);

struct WriteStyle {
  // Quote every key, bare or not.
  bool quote_all_keys = false;
};

// Writes a document: in each table the plain keys first, then its tables and
// arrays of tables, each kind in the table's order. Tables marked inline,
// and tables inside plain arrays, are written inline.
std::string write(const Table& document, WriteStyle style = {});
// A key, bare when it is made of A-Z a-z 0-9 _ - only.
std::string write_key(std::string_view key, bool force_quotes = false);
std::string write_string(std::string_view text);
// The shortest text that reads back exactly, always with a "." or exponent.
std::string write_float(double value);

// Reading records from tables.

// The index of `key` in `keys`, or none.
std::optional<std::size_t> key_index(std::span<const std::string_view> keys, std::string_view key);
// "unknown field `k`, expected one of `a`, `b`", at the key.
TomlError unknown_key(const Entry& entry, std::span<const std::string_view> keys);
// "missing field `k`", at the table.
TomlError missing_key(std::string_view key, const Value& table);
// "invalid type: string, expected a boolean", at the value.
TomlError wrong_type(const Value& value, std::string_view expected);

// Type checks; nothing is converted. Errors are at the value, without a path.
Result<const Table*> expect_table(const Value& value);
Result<const Array*> expect_array(const Value& value);
Result<std::string> expect_string(const Value& value);
Result<bool> expect_bool(const Value& value);
Result<std::int64_t> expect_integer(const Value& value, std::int64_t min, std::int64_t max);
Result<std::uint64_t> expect_unsigned(const Value& value);
// A list of strings.
Result<std::vector<std::string>> expect_strings(const Value& value);

// Fails on the first key (in file order) outside `keys`.
Status check_keys(const Table& table, std::span<const std::string_view> keys);

}  // namespace velk::core::toml
