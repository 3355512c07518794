#pragma once

// The account, role, profile, guest administration and display-name calls
// of the web service, each made with Basic authorization.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/core/login_error.hpp"
#include "velk/core/web.hpp"
#include "velk/proto/account.hpp"

namespace velk::core {

inline constexpr std::string_view ME_PATH = "/api/me";
inline constexpr std::string_view PROFILES_PATH = "/api/profiles";

// GET /api/me; none when the service answers 401.
std::expected<std::optional<proto::Me>, LoginError> get_me(const WebClient& client, std::string handle,
                                                           std::string passphrase);
// The same reply read for the roles alone; none on 401.
std::expected<std::optional<std::vector<proto::OrgRole>>, LoginError> get_roles(const WebClient& client,
                                                                                std::string handle,
                                                                                std::string passphrase);
// GET /api/profiles with one "nick" pair per nick, in order.
std::expected<proto::Profiles, LoginError> get_profiles(const WebClient& client, std::string handle,
                                                        std::string passphrase, std::vector<std::string> nicks);
// A guest administration request: the method with no body to base + path.
// Refuses, sending nothing, a path outside "/api/organisations/" or one
// holding "?", "#", "\", white space, a control character or a dot segment.
std::expected<void, LoginError> send_request(const WebClient& client, std::string handle, std::string passphrase,
                                             std::string path, std::string method);
// PATCH {"name": name or null} to /api/me, or to the member path of `org`
// and `member` when `org_only`.
std::expected<void, LoginError> set_name(const WebClient& client, std::string handle, std::string passphrase,
                                         std::string org, std::string member, std::optional<std::string> name,
                                         bool org_only);
std::expected<void, LoginError> patch_json(const WebClient& client, std::string handle, std::string passphrase,
                                           std::string_view path, std::optional<std::string> name);

// "/api/organisations/{org}/members/{member}", both as encoded segments.
std::string member_path(std::string_view org, std::string_view member);
// application/x-www-form-urlencoded: A-Z a-z 0-9 * - . _ stay, space is
// "+", every other byte %XX.
std::string form_encode(std::string_view text);
// Whether an administration path may be sent (see send_request).
bool is_admin_path(std::string_view path);

}  // namespace velk::core
