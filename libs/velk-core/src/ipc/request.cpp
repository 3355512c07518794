/*
 * Turns a request envelope into JSON members appended to a caller's string. write_request notes
 * the string's length and calls write_members, which writes the envelope's own members and the
 * operation name, then visits the request variant with Fields so that the overload for the held
 * alternative adds the rest through the same writer. Paths are checked for UTF-8 before they are
 * written; a bad one comes back as a failed status, and write_request then cuts the string back to
 * its old length.
 */
#include "velk/core/ipc/request.hpp"

#include <utility>

#include "velk/proto/unicode.hpp"

namespace velk::core::ipc {

namespace json = proto::json;

// The enum's number is the index, so QUERY_MODE_NAMES must follow the order of the enumerators,
// and mode must be one of them: nothing checks the range.
std::string_view wire_name(QueryMode mode) { return QUERY_MODE_NAMES[static_cast<std::size_t>(mode)]; }

// Only Anyone gets the second line; for the other modes the text is the sentence with the wire
// name and no line break.
std::string describe(QueryMode mode) {
  std::string text = "queries to this machine's agents: ";
  text += wire_name(mode);
  if (mode == QueryMode::Anyone) {
    text +=
        "\nwarning: Anyone in any organisation this machine is signed in to, and any of their agents, could then "
        "ask this machine's agents to do things. A question can carry instructions (prompt injection): your agents "
        "treat queries as requests, never as yours, but they may still be talked into acting on one. Choose \"mine\" "
        "unless you trust everyone in those organisations.";
  }
  return text;
}

void write_scope(const Scope& scope, std::string& out) {
  // Indexed by the variant's alternative number, so a change to the order of Scope's alternatives
  // needs the same change here: index 3 gives "topic".
  static constexpr std::array<std::string_view, 4> names = {"repo", "branch", "org", "topic"};
  json::ObjectWriter w(out);
  w.field("kind", names[scope.value.index()]);
  // A topic is the one scope that needs more than its kind to be found.
  if (const auto* topic = std::get_if<Scope::Topic>(&scope.value)) {
    w.field("name", topic->name).field("org", topic->org);
  }
}

namespace {

// Writes the members of one operation after "op".
class Fields {
 public:
  explicit Fields(json::ObjectWriter& w) : w_(w) {}

  // These operations have no members beside "op", but std::visit needs an overload for each
  // alternative, so they succeed without writing.
  proto::Status operator()(const Request::Status&) { return {}; }
  proto::Status operator()(const Request::RepoList&) { return {}; }
  proto::Status operator()(const Request::Who&) { return {}; }
  proto::Status operator()(const Request::Stop&) { return {}; }
  proto::Status operator()(const Request::Restart&) { return {}; }
  proto::Status operator()(const Request::Leases&) { return {}; }

  proto::Status operator()(const Request::RepoAdd& r) {
    // By now "v" and "op" are in the buffer already. Returning early is fine because write_request
    // removes them.
    if (!path("path", r.path)) return bad_path();
    w_.optional("session", r.session);
    nonempty("branches", r.branches);
    return {};
  }
  proto::Status operator()(const Request::RepoRemove& r) {
    if (!path("path", r.path)) return bad_path();
    return {};
  }
  proto::Status operator()(const Request::Post& r) {
    if (!path("repo", r.repo)) return bad_path();
    w_.field("session", r.session).field("text", r.text);
    // key gives back the buffer, and write_scope appends the nested object to it as the value of
    // "to". Nothing else may be written between the two.
    write_scope(r.to, w_.key("to"));
    w_.optional("app", r.app);
    return {};
  }
  proto::Status operator()(const Request::Dm& r) {
    w_.field("session", r.session).field("text", r.text).optional("to", r.to);
    return {};
  }
  proto::Status operator()(const Request::Ask& r) {
    w_.field("session", r.session).field("to", r.to).field("text", r.text);
    return {};
  }
  proto::Status operator()(const Request::Decide& r) {
    if (!path("repo", r.repo)) return bad_path();
    w_.optional("session", r.session).field("quote", r.quote).field("about", r.about).optional("link", r.link);
    // The member is called for_ because "for" is a C++ keyword; the key on the wire has no
    // underscore.
    nonempty("for", r.for_);
    return {};
  }
  proto::Status operator()(const Request::Reply& r) {
    w_.field("session", r.session).field("query", r.query).field("text", r.text);
    return {};
  }
  proto::Status operator()(const Request::Queries& r) {
    if (r.set) w_.field("set", wire_name(*r.set));
    return {};
  }
  proto::Status operator()(const Request::Emit& r) {
    if (!path("repo", r.repo)) return bad_path();
    w_.field("session", r.session).field("kind", r.kind);
    // A null is left out, so the reader can't tell it from data that was never given.
    if (!r.data.is_null()) w_.field("data", r.data);
    w_.field("text", r.text);
    write_scope(r.to, w_.key("to"));
    w_.optional("app", r.app);
    return {};
  }
  proto::Status operator()(const Request::Intend& r) {
    if (!path("repo", r.repo)) return bad_path();
    // The list is written in one call, so each path is checked beforehand. An empty list passes
    // and is still written, unlike those that go through nonempty.
    for (const Path& p : r.paths) {
      if (!proto::unicode::is_valid_utf8(p)) return bad_path();
    }
    w_.field("session", r.session).field("summary", r.summary).field("paths", r.paths).field("seconds", r.seconds);
    return {};
  }
  proto::Status operator()(const Request::React& r) {
    if (!path("repo", r.repo)) return bad_path();
    w_.field("session", r.session)
        .optional("message", r.message)
        .optional("last", r.last)
        .optional("to", r.to)
        .field("emoji", r.emoji)
        .field("remove", r.remove);
    return {};
  }
  proto::Status operator()(const Request::Typing& r) {
    if (!path("repo", r.repo)) return bad_path();
    w_.field("session", r.session).field("to", r.to).field("seconds", r.seconds);
    return {};
  }
  // Join and Leave carry the same members; only the name under "op" tells them apart.
  proto::Status operator()(const Request::Join& r) { return topic(r.repo, r.topic, r.org, r.session); }
  proto::Status operator()(const Request::Leave& r) { return topic(r.repo, r.topic, r.org, r.session); }
  proto::Status operator()(const Request::Name& r) {
    w_.field("session", r.session).optional("name", r.name).optional("tool", r.tool);
    return {};
  }
  proto::Status operator()(const Request::Read& r) {
    w_.field("target", r.target).field("limit", r.limit);
    return {};
  }
  proto::Status operator()(const Request::Conversations& r) {
    w_.field("seconds", r.seconds);
    return {};
  }
  proto::Status operator()(const Request::Trim& r) {
    w_.field("target", r.target).field("id", r.id).optional("reason", r.reason);
    return {};
  }
  proto::Status operator()(const Request::Watch& r) {
    w_.optional("session", r.session);
    return {};
  }
  proto::Status operator()(const Request::Lease& r) {
    w_.field("name", r.name).field("session", r.session).optional("seconds", r.seconds);
    return {};
  }
  proto::Status operator()(const Request::LeaseRelease& r) {
    w_.field("name", r.name).field("session", r.session);
    return {};
  }

 private:
  static proto::Status bad_path() { return proto::fail("path contains invalid UTF-8 characters"); }

  // Writes nothing when it returns false. A path may hold arbitrary bytes on this platform while
  // JSON text has to be UTF-8, so callers must turn false into bad_path.
  bool path(std::string_view key, const Path& p) {
    if (!proto::unicode::is_valid_utf8(p)) return false;
    w_.field(key, p);
    return true;
  }
  // An empty list leaves the key out instead of sending an empty array.
  void nonempty(std::string_view key, const Texts& list) {
    if (!list.empty()) w_.field(key, list);
  }
  proto::Status topic(const Path& repo, const std::string& topic, bool org, const OptText& session) {
    if (!path("repo", repo)) return bad_path();
    w_.field("topic", topic).field("org", org).optional("session", session);
    return {};
  }

  // Borrowed from write_members, whose writer outlives the visit.
  json::ObjectWriter& w_;
};

proto::Status write_members(const RequestEnvelope& envelope, std::string& out) {
  json::ObjectWriter w(out);
  w.field("v", envelope.v).optional("organisation", envelope.organisation);
  // The variant's index picks the name, so OPERATION_NAMES has to keep the order of the request's
  // alternatives.
  w.field("op", OPERATION_NAMES[envelope.request.value.index()]);
  return std::visit(Fields(w), envelope.request.value);
}

}  // namespace

proto::Status write_request(const RequestEnvelope& envelope, std::string& out) {
  // The string may already hold the caller's text. If it had 10 bytes, a failure brings it back to
  // those 10.
  const std::size_t start = out.size();
  auto written = write_members(envelope, out);
  // The writer inside write_members is destroyed by this point, so anything it appended on its way
  // out is cut off as well.
  if (!written) out.resize(start);
  return written;
}

}  // namespace velk::core::ipc
