/*
 * Turns the account service's JSON replies into records and writes the body of a name change. Each
 * from_json, like read_profiles, hands its text to json::read_text, while the read_value overloads
 * list a record's keys and run them through read_whole. A failed read therefore leaves the
 * caller's record as it was.
 */
#include "velk/proto/account.hpp"

namespace velk::proto {

namespace {

using json::ReadStatus;
using json::Value;

// Reads into a fresh record and hands it on only when the whole read worked.
template <class T, class Fill>
ReadStatus read_whole(const Value& v, T& out, Fill fill) {
  // Must outlive the reader that fill returns, which is bound to this record's members. Starting
  // fresh also keeps old values in `out` from showing through where a key is absent.
  T record{};
  if (auto r = fill(record).read(v); !r) return r;
  out = std::move(record);
  return {};
}

}  // namespace

std::string default_role() { return "member"; }

ReadStatus read_value(const Value& v, MeOrg& out) {
  return read_whole(v, out, [](MeOrg& o) {
    return json::RecordReader("MeOrg")
        .required("slug", o.slug)
        .required("name", o.name)
        .required("handle", o.handle)
        .defaulted("role", o.role)
        .optional("name_override", o.name_override)
        .optional("avatar_override", o.avatar_override);
  });
}

ReadStatus read_value(const Value& v, Me& out) {
  return read_whole(v, out, [](Me& me) {
    return json::RecordReader("Me")
        .required("email", me.email)
        .optional("name", me.name)
        .optional("avatar", me.avatar)
        .required("orgs", me.orgs);
  });
}

ReadStatus read_value(const Value& v, OrgRole& out) {
  return read_whole(v, out, [](OrgRole& o) {
    // Set before the read, since a defaulted field keeps its member's value when the key is
    // absent: an entry with only a slug ends up as "member".
    o.role = default_role();
    return json::RecordReader("OrgRole").required("slug", o.slug).defaulted("role", o.role);
  });
}

// Messages name the reply as the account query names it.
ReadStatus read_value(const Value& v, MeRoles& out) {
  return read_whole(v, out, [](MeRoles& m) { return json::RecordReader("Me").required("orgs", m.orgs); });
}

ReadStatus read_value(const Value& v, Profile& out) {
  return read_whole(v, out, [](Profile& p) {
    return json::RecordReader("Profile").required("name", p.name).optional("avatar", p.avatar);
  });
}

json::ReadResult<Me> Me::from_json(std::string_view text) { return json::read_text<Me>(text); }
json::ReadResult<MeRoles> MeRoles::from_json(std::string_view text) { return json::read_text<MeRoles>(text); }
json::ReadResult<Profiles> read_profiles(std::string_view text) { return json::read_text<Profiles>(text); }

void NameChange::to_json(std::string& out) const {
  json::ObjectWriter w(out);
  if (name) {
    w.field("name", *name);
  } else {
    // An unset name is still written, as an explicit null, so the key is present either way.
    w.field("name", nullptr);
  }
}

std::string NameChange::to_json() const {
  std::string out;
  to_json(out);
  return out;
}

}  // namespace velk::proto
