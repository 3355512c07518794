#pragma once

// The web service's records about the signed-in person and about others:
// the account query, the role query, the profiles query, and the body of a
// display-name change.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/proto/json.hpp"

namespace velk::proto {

// The role of an organisation entry that names none, in the role query.
[[nodiscard]] std::string default_role();

struct MeOrg {
  std::string slug;
  std::string name;
  std::string handle;
  std::string role;  // "" when the reply names none
  std::optional<std::string> name_override;
  std::optional<std::string> avatar_override;

  bool operator==(const MeOrg&) const = default;
};

// GET /api/me, read for the settings window.
struct Me {
  std::string email;
  std::optional<std::string> name;
  std::optional<std::string> avatar;
  std::vector<MeOrg> orgs;

  static json::ReadResult<Me> from_json(std::string_view text);
  bool operator==(const Me&) const = default;
};

struct OrgRole {
  std::string slug;
  std::string role = default_role();

  bool operator==(const OrgRole&) const = default;
};

// The same reply, read for the roles alone.
struct MeRoles {
  std::vector<OrgRole> orgs;

  static json::ReadResult<MeRoles> from_json(std::string_view text);
  bool operator==(const MeRoles&) const = default;
};

struct Profile {
  std::string name;
  std::optional<std::string> avatar;

  bool operator==(const Profile&) const = default;
};

// Nick to profile, in byte order of the nick; a repeated nick keeps its
// later profile.
using Profiles = std::map<std::string, Profile>;
[[nodiscard]] json::ReadResult<Profiles> read_profiles(std::string_view text);

// The body of a display-name change; `name` is always written, null when
// there is none.
struct NameChange {
  std::optional<std::string> name;

  void to_json(std::string& out) const;
  [[nodiscard]] std::string to_json() const;
  bool operator==(const NameChange&) const = default;
};

json::ReadStatus read_value(const json::Value& v, MeOrg& out);
json::ReadStatus read_value(const json::Value& v, Me& out);
json::ReadStatus read_value(const json::Value& v, OrgRole& out);
json::ReadStatus read_value(const json::Value& v, MeRoles& out);
json::ReadStatus read_value(const json::Value& v, Profile& out);

}  // namespace velk::proto
