/*
 * Reads one reply line into a Response and prints a Response as debug text, both driven by the
 * variants table. read_response lets the tagged parser match "kind" and collect the other members;
 * read_variant then turns the runtime index into a compile-time one, and the type of the table
 * entry selects the read_payload overload. Printing starts from the held type, for which IndexOf
 * finds the entry that debug_payload uses. The table, the alternatives of Response::value and
 * RESPONSE_KINDS must therefore share one order.
 */
#include "velk/core/ipc/response.hpp"

#include <tuple>
#include <utility>

#include "velk/proto/debug.hpp"
#include "velk/proto/event_debug.hpp"
#include "velk/proto/record.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::core::ipc {

namespace json = proto::json;
namespace record = proto::record;
using record::required;

namespace {

// A variant whose keys are one record's, beside "kind".
template <class T, class Rec>
struct RecordVariant {
  std::string_view name;
  // The record is filled from the payload itself, so its keys stand beside "kind" and not under a
  // key of their own.
  Rec T::*member;
};

// A variant that carries nothing and ignores any keys.
template <class T>
struct EmptyVariant {
  std::string_view name;
};

using R = Response;

constexpr auto variants = std::make_tuple(
    RecordVariant<R::Status, Status>{"Status", &R::Status::status},
    record::table<R::Repos>("Repos", required("repos", &R::Repos::repos)), EmptyVariant<R::Done>{"Done"},
    record::table<R::Channel>("Channel", required("channel", &R::Channel::channel)),
    record::table<R::Who>("Who", required("channels", &R::Who::channels)),
    record::table<R::Messages>("Messages", required("messages", &R::Messages::messages)),
    record::table<R::Conversations>("Conversations", required("targets", &R::Conversations::targets)),
    RecordVariant<R::Delivery, Delivery>{"Delivery", &R::Delivery::delivery},
    RecordVariant<R::Direct, Direct>{"Direct", &R::Direct::direct},
    record::table<R::Decided>("Decided", required("channels", &R::Decided::channels)),
    record::table<R::Asked>("Asked", required("id", &R::Asked::id), required("to", &R::Asked::to)),
    record::table<R::Queries>("Queries", required("queries", &R::Queries::queries)),
    RecordVariant<R::Overlap, Overlap>{"Overlap", &R::Overlap::overlap},
    RecordVariant<R::LocalOverlap, LocalOverlap>{"LocalOverlap", &R::LocalOverlap::local_overlap},
    RecordVariant<R::Conflict, Conflict>{"Conflict", &R::Conflict::conflict},
    record::table<R::Leases>("Leases", required("leases", &R::Leases::leases)),
    record::table<R::Error>("Error", required("message", &R::Error::message)));

// Checks the count only. Two swapped entries fail to compile in read_variant, where entry and
// alternative must agree on T, but the order of RESPONSE_KINDS isn't checked here.
static_assert(std::tuple_size_v<decltype(variants)> == std::variant_size_v<decltype(Response::value)>);

template <class T, class Rec>
ReadStatus read_payload(const RecordVariant<T, Rec>& d, const Value& payload, T& out) {
  return read_value(payload, out.*(d.member));
}
template <class T>
ReadStatus read_payload(const EmptyVariant<T>&, const Value&, T&) {
  // Succeeds without a look at the payload, which is how extra keys come to be ignored.
  return {};
}
template <class T, class... Fs>
ReadStatus read_payload(const record::Table<T, Fs...>& d, const Value& payload, T& out) {
  return record::read(payload, out, d);
}

template <class T, class Rec>
void debug_payload(std::string& out, const RecordVariant<T, Rec>& d, const T& value) {
  out += d.name;
  out += '(';
  write_debug(out, value.*(d.member));
  out += ')';
}
template <class T>
void debug_payload(std::string& out, const EmptyVariant<T>& d, const T&) {
  out += d.name;
}
template <class T, class... Fs>
void debug_payload(std::string& out, const record::Table<T, Fs...>& d, const T& value) {
  record::write_debug(out, value, d);
}

template <std::size_t I>
ReadStatus read_variant(const Value& payload, Response& response) {
  // Built on the side and moved in only after a good read, so a failure leaves response as it was.
  // Each alternative has to be default constructible for this.
  std::variant_alternative_t<I, decltype(Response::value)> value;
  if (auto r = read_payload(std::get<I>(variants), payload, value); !r) return r;
  response.value.emplace<I>(std::move(value));
  return {};
}

template <std::size_t... I>
ReadStatus read_variant(std::size_t index, const Value& payload, Response& response, std::index_sequence<I...>) {
  // For index 2 the fold finds 0 and 1 false, reads alternative 2 and stops there, because the
  // comma yields true whatever the status is. The index must be below the number of alternatives:
  // without a match nothing is read.
  ReadStatus status;
  (void)((index == I ? (status = read_variant<I>(payload, response), true) : false) || ...);
  return status;
}

template <class T, class V>
struct IndexOf;
template <class T, class... Ts>
struct IndexOf<T, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    // Counts the types ahead of T: for B among A, B, C it goes to 1 and the && stops. A type that
    // isn't in the variant gives the full count, which std::get refuses at compile time.
    std::size_t i = 0;
    (void)((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
    return i;
  }();
};

// The four characters that JSON allows as whitespace.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string_view Response::kind() const { return RESPONSE_KINDS[value.index()]; }

json::ReadResult<Response> read_response(std::string_view line, std::size_t max_depth) {
  auto tagged = json::parse_tagged(line, "Response", "kind", RESPONSE_KINDS, max_depth);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const std::size_t end = tagged->end_offset;
  Value payload(std::move(tagged->members));
  payload.set_end_offset(end);

  Response response;
  auto status = read_variant(tagged->index, payload, response, std::make_index_sequence<RESPONSE_KINDS.size()>());
  if (!status) {
    // Nested values are read from the buffer: the fault is where the reply ended.
    json::ReadError e = std::move(status.error());
    e.offset = end;
    json::locate(e, line);
    return std::unexpected(std::move(e));
  }
  for (std::size_t i = end; i < line.size(); ++i) {
    if (!is_blank(line[i])) {
      // Offsets count from one here: a stray byte at index 10 is reported as 11.
      json::ReadError e{"trailing characters", {}, i + 1, {}};
      json::locate(e, line);
      return std::unexpected(std::move(e));
    }
  }
  return response;
}

void write_debug(std::string& out, const Response& response) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        debug_payload(out, std::get<IndexOf<T, decltype(Response::value)>::value>(variants), value);
      },
      response.value);
}

std::string log_safe(std::string_view text) { return proto::unicode::escape_debug(text); }

std::string debug_form(const Response& response) {
  std::string out;
  write_debug(out, response);
  // Escaping runs once over the finished text; write_debug on its own doesn't call log_safe.
  return log_safe(out);
}

}  // namespace velk::core::ipc
