#include "velk/proto/message.hpp"

#include <fmt/format.h>

namespace velk::proto {

using json::ObjectWriter;
using json::ReadResult;
using json::ReadStatus;
using json::Value;

std::string ActionError::display() const {
  struct Visitor {
    std::string operator()(const TooLong& e) const {
      return fmt::format("the action text is {} bytes long, more than fits", e.length);
    }
    std::string operator()(const Json& e) const { return "unreadable agent message: " + e.error.display(); }
    std::string operator()(const Base64& e) const {
      return fmt::format("unreadable agent message: {}", base64::describe(e.error));
    }
    std::string operator()(const Version& e) const { return fmt::format("agent message version {} is too new", e.v); }
  };
  return std::visit(Visitor{}, value);
}

void Message::to_json(std::string& out) const {
  ObjectWriter w(out);
  w.field("v", v).field("session", session);
  event.to_json(w.key("event"));
  w.optional("app", app).optional("name", name).optional("tool", tool);
}

std::string Message::to_json() const {
  std::string out;
  to_json(out);
  return out;
}

namespace {

ReadStatus read_array(const json::Array& a, const Value& whole, Message& m) {
  if (a.size() < 3 || a.size() > 6) {
    std::string_view expected = a.size() < 3 ? "struct Message with 6 elements" : "fewer elements in array";
    return std::unexpected(
        json::ReadError{fmt::format("invalid length {}, expected {}", a.size(), expected), {}, whole.end_offset(), {}});
  }
  auto at = [&](std::size_t i, auto& out) -> ReadStatus {
    if (i >= a.size()) return {};
    if (auto r = read_value(a[i], out); !r) return std::unexpected(json::in_index(std::move(r.error()), i));
    return {};
  };
  ReadStatus r;
  (r = at(0, m.v)) && (r = at(1, m.session)) && (r = at(2, m.event)) && (r = at(3, m.app)) && (r = at(4, m.name)) &&
      (r = at(5, m.tool));
  return r;
}

}  // namespace

ReadStatus read_value(const Value& v, Message& out) {
  Message m;
  ReadStatus r;
  if (v.is_array()) {
    r = read_array(v.as_array(), v, m);
  } else {
    r = json::RecordReader("Message")
            .required("v", m.v)
            .required("session", m.session)
            .required("event", m.event)
            .optional("app", m.app)
            .optional("name", m.name)
            .optional("tool", m.tool)
            .read(v);
  }
  if (!r) return r;
  out = std::move(m);
  return {};
}

ReadResult<Message> Message::from_json(std::string_view text) { return json::read_text<Message>(text); }

// ---- the action text ------------------------------------------------------

std::string readable_line(const Event& event) {
  std::string line = event.text();
  for (char& c : line) {
    if (c == '\0' || c == '\x01' || c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

ActionResult encode_action(const Message& message, std::size_t limit) {
  std::string payload = message.to_json();
  std::string line = readable_line(message.event);
  std::string out;
  out.reserve(ACTION_MARKER.size() + (payload.size() + 2) / 3 * 4 + 2 + line.size() + 1);
  out.append(ACTION_MARKER);
  base64::encode_to(out, payload);
  out.append(" :");
  out.append(line);
  out.push_back('\x01');
  if (out.size() > limit) return std::unexpected(ActionError{ActionError::TooLong{out.size()}});
  return out;
}

ActionResult Message::to_action() const { return encode_action(*this, ACTION_LIMIT); }
ActionResult Message::to_action_within(std::size_t limit) const { return encode_action(*this, limit); }

ActionRead Message::from_marked_action(std::string_view text) {
  std::string_view rest = text.substr(ACTION_MARKER.size());
  std::string_view token = rest.substr(0, rest.find_first_of(std::string_view(" \x01", 2)));
  auto bytes = base64::decode(token);
  if (!bytes) return std::unexpected(ActionError{ActionError::Base64{bytes.error()}});
  auto message = Message::from_json(*bytes);
  if (!message) return std::unexpected(ActionError{ActionError::Json{std::move(message.error())}});
  if (message->v > 1) return std::unexpected(ActionError{ActionError::Version{message->v}});
  return std::move(*message);
}

}  // namespace velk::proto
