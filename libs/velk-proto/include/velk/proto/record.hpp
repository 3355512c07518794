#pragma once

// A record described once by a table of its fields (key, member, presence)
// and read and printed from that table:
//
//   inline constexpr auto holder_fields = record::table<Holder>("Holder",
//       record::required("nick", &Holder::nick), record::defaulted("mine", &Holder::mine));
//   ReadStatus read_value(const Value& v, Holder& out) { return record::read(v, out, holder_fields); }
//   void write_debug(std::string& out, const Holder& h) { record::write_debug(out, h, holder_fields); }
//
// Reading follows json::RecordReader; a defaulted field keeps its member's
// initial value when its key is absent.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "velk/proto/debug.hpp"
#include "velk/proto/json.hpp"

namespace velk::proto::json {

// An array of exactly N elements, each read by its type's rules.
template <class T, std::size_t N>
ReadStatus read_value(const Value& v, std::array<T, N>& out) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  const Array& items = v.as_array();
  if (items.size() != N) {
    ReadError e{"invalid length " + std::to_string(items.size()) + ", expected an array of length " +
                    std::to_string(N),
                {}, v.end_offset(), {}};
    return std::unexpected(std::move(e));
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (auto r = read_value(items[i], out[i]); !r) return std::unexpected(in_index(std::move(r.error()), i));
  }
  return {};
}

}  // namespace velk::proto::json

namespace velk::proto::record {

using json::read_value;

template <class R, class T>
struct Field {
  std::string_view key;
  T R::*member;
  json::Presence presence;
  // A reader of its own in place of read_value (a path, say).
  json::ReadStatus (*read)(const json::Value&, T&) = nullptr;
};

template <class R, class T>
constexpr Field<R, T> required(std::string_view key, T R::*member) {
  return {key, member, json::Presence::Required};
}
template <class R, class T>
constexpr Field<R, T> defaulted(std::string_view key, T R::*member) {
  return {key, member, json::Presence::Defaulted};
}
template <class R, class T>
constexpr Field<R, std::optional<T>> optional(std::string_view key, std::optional<T> R::*member) {
  return {key, member, json::Presence::Optional};
}

template <class R, class T>
constexpr Field<R, T> custom(std::string_view key, T R::*member, json::Presence presence,
                             json::ReadStatus (*read)(const json::Value&, T&)) {
  return {key, member, presence, read};
}

template <class R, class... Fs>
struct Table {
  std::string_view name;
  std::tuple<Fs...> fields;
};

template <class R, class... Fs>
constexpr Table<R, Fs...> table(std::string_view name, Fs... fields) {
  return {name, std::tuple<Fs...>(fields...)};
}

template <class R, class... Fs>
json::RecordReader reader(R& out, const Table<R, Fs...>& t) {
  json::RecordReader r(t.name);
  std::apply(
      [&](const auto&... f) {
        (r.add(f.key, f.presence,
               [&out, &f](const json::Value& v) {
                 return f.read ? f.read(v, out.*(f.member)) : read_value(v, out.*(f.member));
               }),
         ...);
      },
      t.fields);
  return r;
}

// Reads the record from an object value; `tag`, when given, is a union's
// tag key passed over.
template <class R, class... Fs>
json::ReadStatus read(const json::Value& v, R& out, const Table<R, Fs...>& t, std::string_view tag = {}) {
  R tmp{};
  json::RecordReader r = reader(tmp, t);
  if (!tag.empty()) r.skip(tag);
  if (auto status = r.read(v); !status) return status;
  out = std::move(tmp);
  return {};
}

// "Name { key: value, … }" under the record's own name.
template <class R, class... Fs>
void write_debug(std::string& out, const R& value, const Table<R, Fs...>& t) {
  debug::RecordWriter w(out, t.name);
  std::apply([&](const auto&... f) { (w.field(f.key, value.*(f.member)), ...); }, t.fields);
}

}  // namespace velk::proto::record
