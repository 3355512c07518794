/*
 * Reads Delivery and Direct from JSON and writes them as debug text. Each type has one table that
 * pairs a JSON key with a member, and both read_value() and write_debug() work from it, so a field
 * is added in one place.
 */
#include "velk/core/ipc/delivery.hpp"

#include "velk/proto/debug.hpp"
#include "velk/proto/event_debug.hpp"
#include "velk/proto/record.hpp"

namespace velk::core::ipc {

namespace json = proto::json;
namespace record = proto::record;
using record::optional;
using record::required;

namespace {

// Only the object form of a message is taken here.
ReadStatus read_message(const Value& v, proto::Message& out) {
  // The shape is tested first, so read_value() below sees objects only; the error names the type
  // expected.
  if (!v.is_object()) return std::unexpected(json::invalid_type(v, "struct Message"));
  return read_value(v, out);
}

// `message` is listed as custom so that read_message() reads it, with its stricter rule. The
// others name just a key and a member.
constexpr auto delivery_fields = record::table<Delivery>(
    "Delivery", required("channel", &Delivery::channel), required("from", &Delivery::from),
    record::custom("message", &Delivery::message, json::Presence::Required, read_message),
    optional("id", &Delivery::id), optional("time", &Delivery::time), optional("why", &Delivery::why),
    optional("reply", &Delivery::reply), optional("org", &Delivery::org), optional("account", &Delivery::account),
    optional("decided", &Delivery::decided));

// The keys are what the other side sends: a member can be renamed freely, its key can't.
constexpr auto direct_fields = record::table<Direct>(
    "Direct", required("from", &Direct::from), optional("from_session", &Direct::from_session),
    optional("session", &Direct::session), required("text", &Direct::text), optional("query", &Direct::query),
    optional("answer", &Direct::answer), optional("id", &Direct::id), optional("why", &Direct::why),
    optional("org", &Direct::org));

}  // namespace

ReadStatus read_value(const Value& v, Delivery& out) { return record::read(v, out, delivery_fields); }
void write_debug(std::string& out, const Delivery& value) { record::write_debug(out, value, delivery_fields); }
ReadStatus read_value(const Value& v, Direct& out) { return record::read(v, out, direct_fields); }
void write_debug(std::string& out, const Direct& value) { record::write_debug(out, value, direct_fields); }

}  // namespace velk::core::ipc
