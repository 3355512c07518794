#pragma once

// The account, role, profile, guest administration and display-name jobs:
// synchronous entries for background tasks, each making its own web client
// and turning a failure into its text.

#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "velk/chat/guests.hpp"
#include "velk/core/web.hpp"
#include "velk/desktop/signin_list.hpp"
#include "velk/proto/account.hpp"

namespace velk::desktop {

inline constexpr std::string_view ADMIN_TARGET = "velk_desktop_core::admin";

// The web access of one sign-in.
struct JobArgs {
  std::string web;
  std::string org;
  std::string handle;
  std::string passphrase;
  bool operator==(const JobArgs&) const = default;
};

JobArgs job_args_from_signin(const SignIn& signin, std::string passphrase);

// Success without a Me when the service answers 401.
std::expected<std::optional<proto::Me>, std::string> fetch_me(const JobArgs& args,
                                                              const core::WebClientOptions& options = {});
// The role in the sign-in's organisation; "member" when nothing better is
// known (a failure is logged at WARN).
std::string fetch_role(const JobArgs& args, const core::WebClientOptions& options = {});
// The first entry whose slug equals `org` ignoring ASCII case, else
// "member".
std::string role_in(const std::vector<proto::OrgRole>& roles, std::string_view org);
std::expected<proto::Profiles, std::string> fetch_profiles(const JobArgs& args, std::vector<std::string> nicks,
                                                           const core::WebClientOptions& options = {});
// Sends a guest administration request the chat model built.
std::expected<void, std::string> send_admin_request(const JobArgs& args, const chat::AdminRequest& request,
                                                    const core::WebClientOptions& options = {});
// Blank clears the name; a name the check refuses is not sent.
std::expected<void, std::string> set_display_name(const JobArgs& args, std::string_view name, bool org_only,
                                                  const core::WebClientOptions& options = {});

// The passphrase shows as "…".
std::string to_debug(const JobArgs& args);
void PrintTo(const JobArgs& args, std::ostream* os);

}  // namespace velk::desktop

template <>
struct fmt::formatter<velk::desktop::JobArgs> : fmt::formatter<std::string_view> {
  auto format(const velk::desktop::JobArgs& args, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(velk::desktop::to_debug(args), ctx);
  }
};
