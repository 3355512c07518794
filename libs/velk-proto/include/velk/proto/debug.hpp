#pragma once

// Debug forms of values for log lines and error texts:
//   Name { field: value, … }   records
//   Some(…) / None             optional values
//   [a, b]                     lists and pairs
//   {"k": v}                   maps
//   "text"                     texts, escaped as unicode::quote_debug does
// Records and unions provide an overload of write_debug of their own
// (found by argument-dependent lookup).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/proto/json.hpp"

namespace velk::proto::debug {

void write_debug(std::string& out, std::string_view text);
inline void write_debug(std::string& out, const std::string& text) { write_debug(out, std::string_view(text)); }
inline void write_debug(std::string& out, const char* text) { write_debug(out, std::string_view(text)); }
void write_debug(std::string& out, bool b);
void write_debug(std::string& out, std::uint32_t n);
void write_debug(std::string& out, std::uint64_t n);
// A free JSON value: its compact JSON, with the texts' escapes.
void write_debug(std::string& out, const json::Value& value);

template <class T>
void write_debug(std::string& out, const std::optional<T>& v);
template <class T>
void write_debug(std::string& out, const std::vector<T>& list);
template <class T, std::size_t N>
void write_debug(std::string& out, const std::array<T, N>& list);
template <class A, class B>
void write_debug(std::string& out, const std::pair<A, B>& pair);
template <class T>
void write_debug(std::string& out, const std::map<std::string, T>& map);

template <class T>
void write_debug(std::string& out, const std::optional<T>& v) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  write_debug(out, *v);
  out += ')';
}

template <class It>
void write_debug_list(std::string& out, It first, It last) {
  out += '[';
  for (It it = first; it != last; ++it) {
    if (it != first) out += ", ";
    write_debug(out, *it);
  }
  out += ']';
}

template <class T>
void write_debug(std::string& out, const std::vector<T>& list) {
  write_debug_list(out, list.begin(), list.end());
}

template <class T, std::size_t N>
void write_debug(std::string& out, const std::array<T, N>& list) {
  write_debug_list(out, list.begin(), list.end());
}

template <class A, class B>
void write_debug(std::string& out, const std::pair<A, B>& pair) {
  out += '[';
  write_debug(out, pair.first);
  out += ", ";
  write_debug(out, pair.second);
  out += ']';
}

template <class T>
void write_debug(std::string& out, const std::map<std::string, T>& map) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    write_debug(out, key);
    out += ": ";
    write_debug(out, value);
  }
  out += '}';
}

// Writes "Name { a: 1, b: 2 }" field by field.
class RecordWriter {
 public:
  RecordWriter(std::string& out, std::string_view name) : out_(out) {
    out_ += name;
    out_ += " {";
  }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;
  ~RecordWriter() { out_ += first_ ? "}" : " }"; }

  template <class T>
  RecordWriter& field(std::string_view name, const T& value) {
    out_ += first_ ? " " : ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    write_debug(out_, value);
    return *this;
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// The debug form of any value that has one.
template <class T>
std::string to_debug(const T& value) {
  std::string out;
  write_debug(out, value);
  return out;
}

}  // namespace velk::proto::debug
