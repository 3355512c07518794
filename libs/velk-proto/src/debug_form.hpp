/*
 * Builds a record's debug text in one string: the constructor opens it, each chained call adds a
 * field through raw(), and done() closes it and hands it over. Secrets are shown as a fixed mark.
 */
#pragma once

// Pieces of the records' debug form: Name { field: value, … }.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velk/proto/unicode.hpp"

namespace velk::proto::debug {

inline constexpr std::string_view HIDDEN = "…";

class Fields {
 public:
  explicit Fields(std::string_view name) : out_(name) { out_ += " {"; }

  // The value goes in as it is, so quoting is up to the caller; text() does it.
  Fields& raw(std::string_view key, std::string_view value) {
    out_ += first_ ? " " : ", ";
    first_ = false;
    out_ += key;
    out_ += ": ";
    out_ += value;
    return *this;
  }
  Fields& text(std::string_view key, std::string_view value) { return raw(key, unicode::quote_debug(value)); }
  // A std::string converts equally well to a string_view and to an optional, so without this
  // overload the call would be ambiguous.
  Fields& text(std::string_view key, const std::string& value) { return text(key, std::string_view(value)); }
  Fields& text(std::string_view key, const std::optional<std::string>& value) {
    return raw(key, value ? "Some(" + unicode::quote_debug(*value) + ")" : std::string("None"));
  }
  Fields& number(std::string_view key, std::uint64_t value) { return raw(key, std::to_string(value)); }
  Fields& hidden(std::string_view key) { return raw(key, HIDDEN); }
  // Shows only whether an optional secret is set.
  template <class T>
  Fields& hidden(std::string_view key, const std::optional<T>& value) {
    return raw(key, value ? "Some(" + std::string(HIDDEN) + ")" : std::string("None"));
  }

  // Moves the text out, so this is the last call on the object. With no fields the result is "Name
  // {}".
  std::string done() {
    out_ += first_ ? "}" : " }";
    return std::move(out_);
  }

 private:
  std::string out_;
  bool first_ = true;
};

template <class T>
std::string optional(const std::optional<T>& value, std::string (*show)(const T&)) {
  return value ? "Some(" + show(*value) + ")" : std::string("None");
}

}  // namespace velk::proto::debug
