#pragma once

// Field readers with a check of the value beyond its type. Their messages
// name the key and never quote the value, which may be a secret.

#include <optional>
#include <string>
#include <string_view>

#include "velk/proto/json.hpp"
#include "velk/proto/url.hpp"

namespace velk::proto::checks {

using Test = bool (*)(std::string_view);

inline json::ReadError refused(const json::Value& v, std::string_view found, std::string_view expected) {
  json::ReadError e;
  e.message = "invalid value: ";
  e.message += found;
  e.message += ", expected ";
  e.message += expected;
  e.offset = v.end_offset();
  return e;
}

// Reads a string and refuses it when `bad` holds for it.
inline json::ReadStatus text(const json::Value& v, std::string& out, Test bad, std::string_view found,
                             std::string_view expected) {
  std::string s;
  if (auto r = json::read_value(v, s); !r) return r;
  if (bad(s)) return std::unexpected(refused(v, found, expected));
  out = std::move(s);
  return {};
}

inline json::ReadStatus text(const json::Value& v, std::optional<std::string>& out, Test bad,
                             std::string_view found, std::string_view expected) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  std::string s;
  if (auto r = text(v, s, bad, found, expected); !r) return r;
  out = std::move(s);
  return {};
}

inline bool is_not_https(std::string_view url) { return !is_https_url(url); }

// An address the client opens or sends to: absolute https only.
inline json::ReadStatus https_url(const json::Value& v, std::string& out) {
  return text(v, out, is_not_https, "an address that is not https", "`url` as an absolute https address");
}

}  // namespace velk::proto::checks
