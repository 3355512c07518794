/*
 * Reads the records of the IPC protocol from JSON and writes them as debug text. Plain records
 * have a constexpr table of keys and members, and a macro near the end makes the read_value() and
 * write_debug() pair from each table. Enums are read by looking up a name's position in an array,
 * so the arrays and the enumerators must keep the same order. Provenance is a tagged variant and
 * is done by hand: its "kind" picks the alternative, and two small tables read the fields of those
 * that have some.
 */
#include "velk/core/ipc/records.hpp"

#include "velk/proto/debug.hpp"
#include "velk/proto/record.hpp"

namespace velk::core::ipc {

namespace json = proto::json;
namespace record = proto::record;
using json::Presence;
using record::defaulted;
using record::optional;
using record::required;

namespace {

// Indexed by the value of Why, so a new enumerator needs its name here at the same position, and
// in WHY_NAMES as well.
constexpr std::array<std::string_view, 10> WHY_DEBUG_NAMES = {
    "Overlap", "Direct", "Mention", "Paths", "Intent", "Conflict", "Topic", "Landing", "Channel", "Decision"};

// The position of the name is the enum's value: the third name gives the enumerator with value 2.
// This holds only while the enumerators count up from 0 in the order of `names`. On failure `out`
// is left as it was.
template <class E, std::size_t N>
ReadStatus read_enum_into(const Value& v, E& out, const std::array<std::string_view, N>& names) {
  // A map is no variant name here either; saying "string or map" to it
  // would contradict itself.
  if (!v.is_string()) return std::unexpected(json::invalid_type(v, v.is_object() ? "a string" : "string or map"));
  auto index = json::read_enum(v, names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<E>(*index);
  return {};
}

// The quoted names are the keys of the protocol, shared with the program at the other end; the
// member pointers are a matter of this side alone. A member left out of its table is neither read
// nor printed.
constexpr auto org_status_fields = record::table<OrgStatus>(
    "OrgStatus", required("name", &OrgStatus::name), required("connected", &OrgStatus::connected),
    required("server", &OrgStatus::server), optional("nick", &OrgStatus::nick),
    required("channels", &OrgStatus::channels), optional("problem", &OrgStatus::problem));

// Repeats the fields of OrgStatus, all but its name, at the top level, and has a list of its own
// in `orgs`. A field added to one of the two tables doesn't show up in the other.
constexpr auto status_fields = record::table<Status>(
    "Status", required("connected", &Status::connected), required("server", &Status::server),
    optional("nick", &Status::nick), required("channels", &Status::channels), optional("problem", &Status::problem),
    defaulted("watching", &Status::watching), defaulted("protocol", &Status::protocol),
    optional("version", &Status::version), defaulted("orgs", &Status::orgs));

constexpr auto repo_session_fields = record::table<RepoSession>(
    "RepoSession", required("session", &RepoSession::session), defaulted("branches", &RepoSession::branches));

// The path goes through read_path() rather than the reader for ordinary strings, so a value of the
// wrong type is reported as "path string". Worktree does the same.
constexpr auto repo_fields = record::table<Repo>(
    "Repo", record::custom("path", &Repo::path, Presence::Required, read_path), required("channel", &Repo::channel),
    optional("session", &Repo::session), defaulted("sessions", &Repo::sessions), optional("org", &Repo::org));

constexpr auto worktree_fields = record::table<Worktree>(
    "Worktree", record::custom("path", &Worktree::path, Presence::Required, read_path),
    optional("branch", &Worktree::branch));

constexpr auto overlap_fields = record::table<Overlap>(
    "Overlap", required("channel", &Overlap::channel), required("nick", &Overlap::nick),
    required("paths", &Overlap::paths), optional("why", &Overlap::why));

constexpr auto local_overlap_fields = record::table<LocalOverlap>(
    "LocalOverlap", required("channel", &LocalOverlap::channel), required("worktrees", &LocalOverlap::worktrees),
    required("paths", &LocalOverlap::paths), defaulted("same_lines", &LocalOverlap::same_lines),
    defaulted("apart", &LocalOverlap::apart), optional("why", &LocalOverlap::why));

// `same_lines` is marked required here but defaulted in LocalOverlap, so the two tables can't
// simply be copied from each other.
constexpr auto conflict_fields = record::table<Conflict>(
    "Conflict", required("channel", &Conflict::channel), required("nick", &Conflict::nick),
    required("branch", &Conflict::branch), required("worktree", &Conflict::worktree),
    required("same_lines", &Conflict::same_lines), optional("why", &Conflict::why));

constexpr auto member_fields = record::table<Member>(
    "Member", required("nick", &Member::nick), optional("worktree", &Member::worktree),
    optional("name", &Member::name), optional("branch", &Member::branch), optional("session", &Member::session),
    optional("session_name", &Member::session_name), optional("session_tool", &Member::session_tool),
    required("paths", &Member::paths));

constexpr auto claim_fields = record::table<Claim>(
    "Claim", required("nick", &Claim::nick), required("session", &Claim::session),
    optional("session_name", &Claim::session_name), optional("session_tool", &Claim::session_tool),
    required("task", &Claim::task), required("since", &Claim::since));

// Names its owner with the same four keys as Claim: `nick`, `session`, `session_name` and
// `session_tool`. Landing has only the first two.
constexpr auto intent_fields = record::table<Intent>(
    "Intent", required("nick", &Intent::nick), required("session", &Intent::session),
    optional("session_name", &Intent::session_name), optional("session_tool", &Intent::session_tool),
    required("summary", &Intent::summary), required("paths", &Intent::paths), optional("expires", &Intent::expires));

constexpr auto landing_fields = record::table<Landing>(
    "Landing", required("nick", &Landing::nick), required("session", &Landing::session),
    required("branch", &Landing::branch), defaulted("subjects", &Landing::subjects),
    defaulted("paths", &Landing::paths), required("at", &Landing::at));

// `members` is the only list marked required; claims, intents and landings are marked defaulted.
constexpr auto channel_presence_fields = record::table<ChannelPresence>(
    "ChannelPresence", required("channel", &ChannelPresence::channel), optional("org", &ChannelPresence::org),
    required("members", &ChannelPresence::members), defaulted("claims", &ChannelPresence::claims),
    defaulted("intents", &ChannelPresence::intents), defaulted("landings", &ChannelPresence::landings));

constexpr auto holder_fields = record::table<Holder>(
    "Holder", required("nick", &Holder::nick), required("session", &Holder::session),
    required("until", &Holder::until), defaulted("mine", &Holder::mine));

// `holder` is optional, so a lease that nobody holds is a valid record.
constexpr auto lease_fields = record::table<Lease>("Lease", required("name", &Lease::name),
                                                   optional("holder", &Lease::holder),
                                                   defaulted("waiting", &Lease::waiting));

// "kind" isn't listed in this table or the next: read_value() takes it from the object first and
// passes its name to record::read() separately.
constexpr auto terminal_fields =
    record::table<Provenance::Terminal>("Terminal", required("machine", &Provenance::Terminal::machine));
constexpr auto relayed_fields = record::table<Provenance::Relayed>(
    "Relayed", required("machine", &Provenance::Relayed::machine), required("session", &Provenance::Relayed::session));

}  // namespace

// Takes the string as it stands: an empty or relative path passes, and the file system isn't
// consulted. The tables above use this function, so it needs a declaration ahead of them.
ReadStatus read_path(const Value& v, Path& out) {
  if (!v.is_string()) return std::unexpected(json::invalid_type(v, "path string"));
  out = v.as_string();
  return {};
}

ReadStatus read_value(const Value& v, QueryMode& out) { return read_enum_into(v, out, QUERY_MODE_NAMES); }
void write_debug(std::string& out, const QueryMode& value) {
  // The index isn't checked, so the value must be one of the enumerators, as it is after a
  // successful read_value().
  out += QUERY_MODE_DEBUG_NAMES[static_cast<std::size_t>(value)];
}

ReadStatus read_value(const Value& v, Why& out) { return read_enum_into(v, out, WHY_NAMES); }
void write_debug(std::string& out, const Why& value) { out += WHY_DEBUG_NAMES[static_cast<std::size_t>(value)]; }

// The tag's position in PROVENANCE_NAMES selects the case, so that array must run Own, Terminal,
// Relayed, Unverified to agree with the cases here.
ReadStatus read_value(const Value& v, Provenance& out) {
  auto index = json::read_tag(v, "Provenance", "kind", PROVENANCE_NAMES);
  if (!index) return std::unexpected(std::move(index.error()));
  switch (*index) {
    case 0:
      // Own has no fields, so nothing but the tag is read from the object.
      out.value = Provenance::Own{};
      return {};
    case 1: {
      // Read into a local first: when a field is wrong, `out` keeps the value it had instead of a
      // half-filled one.
      Provenance::Terminal t;
      if (auto r = record::read(v, t, terminal_fields, "kind"); !r) return r;
      out.value = std::move(t);
      return {};
    }
    case 2: {
      Provenance::Relayed t;
      if (auto r = record::read(v, t, relayed_fields, "kind"); !r) return r;
      out.value = std::move(t);
      return {};
    }
    // Position 3 ends up here, and so would a name added to PROVENANCE_NAMES without a case of its
    // own: it would be read as Unverified with no error.
    default:
      out.value = Provenance::Unverified{};
      return {};
  }
}

void write_debug(std::string& out, const Provenance& value) {
  // This is the variant's own index, set by the order of its alternatives, which must match the
  // cases just as the names do in read_value(). If Terminal and Relayed changed places,
  // std::get<1> would no longer fit terminal_fields and the build would stop.
  switch (value.value.index()) {
    case 0:
      out += "Own";
      break;
    case 1:
      record::write_debug(out, std::get<1>(value.value), terminal_fields);
      break;
    case 2:
      record::write_debug(out, std::get<2>(value.value), relayed_fields);
      break;
    default:
      out += "Unverified";
      break;
  }
}

// Makes both functions from one table, so reading and printing can't come to differ in their
// fields. The table must be the one built for T.
#define VELK_IPC_RECORD(T, fields)                                                          \
  ReadStatus read_value(const Value& v, T& out) { return record::read(v, out, fields); } \
  void write_debug(std::string& out, const T& value) { record::write_debug(out, value, fields); }

// A new record needs its table above and a line here; Provenance and the enums stay out, having no
// single table to pass.
VELK_IPC_RECORD(OrgStatus, org_status_fields)
VELK_IPC_RECORD(Status, status_fields)
VELK_IPC_RECORD(RepoSession, repo_session_fields)
VELK_IPC_RECORD(Repo, repo_fields)
VELK_IPC_RECORD(Worktree, worktree_fields)
VELK_IPC_RECORD(Overlap, overlap_fields)
VELK_IPC_RECORD(LocalOverlap, local_overlap_fields)
VELK_IPC_RECORD(Conflict, conflict_fields)
VELK_IPC_RECORD(Member, member_fields)
VELK_IPC_RECORD(Claim, claim_fields)
VELK_IPC_RECORD(Intent, intent_fields)
VELK_IPC_RECORD(Landing, landing_fields)
VELK_IPC_RECORD(ChannelPresence, channel_presence_fields)
VELK_IPC_RECORD(Holder, holder_fields)
VELK_IPC_RECORD(Lease, lease_fields)

#undef VELK_IPC_RECORD

}  // namespace velk::core::ipc
