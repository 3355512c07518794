#pragma once

// The profile form's account record and the name it shows: the fetch's
// state, the current organisation's entry and the name for the input.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velk/proto/account.hpp"

namespace velk::desktop::settings {

// The account record of the web service, as the profile form holds it.
struct ProfileLoad {
  struct Asking {
    bool operator==(const Asking&) const = default;
  };
  struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
  };
  struct Loaded {
    proto::Me me;
    bool operator==(const Loaded&) const = default;
  };
  std::variant<Asking, Failed, Loaded> value;
  bool operator==(const ProfileLoad&) const = default;
};

// The first entry whose slug equals `org` ignoring ASCII case.
const proto::MeOrg* org_entry(const proto::Me& me, std::string_view org);
proto::MeOrg* org_entry(proto::Me& me, std::string_view org);

// The name the input shows: the organisation's own name when `just_here`,
// else the account's.
std::optional<std::string> shown_profile_name(const proto::Me& me, std::string_view org, bool just_here);

// The organisation's name as people see it: its entry's name, else `org`.
std::string org_display_name(const proto::Me& me, std::string_view org);

// The fetch's text when the service refuses the sign-in.
std::string refused_signin_text();

}  // namespace velk::desktop::settings
