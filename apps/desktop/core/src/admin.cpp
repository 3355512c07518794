/*
 * Makes web requests under a person's handle and passphrase: reading their profile, role and other
 * people's profiles, sending admin requests and changing a display name. Each request builds its
 * own client from the job's web address and drops it afterwards, so calls share no state and need
 * no order. Failures travel as a login error and become plain text on the way out, except in the
 * role lookup, which logs them and falls back to the default role.
 */
#include "velk/desktop/admin.hpp"

#include <ostream>

#include "velk/core/admin.hpp"
#include "velk/core/logging.hpp"
#include "velk/proto/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

namespace unicode = proto::unicode;

namespace {

// Makes the client and runs `call` with it; a client that can't be made
// gives its error.
template <class Call>
auto with_client(const JobArgs& args, const core::WebClientOptions& options, Call call) -> decltype(call(
    std::declval<const core::WebClient&>())) {
  // The client lives only until this function returns, so `call` must finish its work here and
  // keep no reference to it.
  auto client = core::WebClient::create(args.web, options);
  if (!client) return std::unexpected(std::move(client.error()));
  return call(*client);
}

template <class T>
std::expected<T, std::string> as_text(std::expected<T, core::LoginError> r) {
  if (!r) return std::unexpected(r.error().text());
  // A void result has no value to move out, so the choice must be made at compile time.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace

JobArgs job_args_from_signin(const SignIn& signin, std::string passphrase) {
  return {signin.web, signin.organisation(), signin.handle, std::move(passphrase)};
}

std::expected<std::optional<proto::Me>, std::string> fetch_me(const JobArgs& args,
                                                              const core::WebClientOptions& options) {
  return as_text(with_client(args, options, [&](const core::WebClient& c) {
    return core::get_me(c, args.handle, args.passphrase);
  }));
}

// The first slug equal to `org` wins, ignoring ASCII case: with slug "Acme" and role "admin",
// "acme" gives "admin". An empty list or no match gives the default role.
std::string role_in(const std::vector<proto::OrgRole>& roles, std::string_view org) {
  for (const auto& r : roles)
    if (unicode::eq_ignore_ascii_case(r.slug, org)) return r.role;
  return proto::default_role();
}

std::string fetch_role(const JobArgs& args, const core::WebClientOptions& options) {
  auto roles = with_client(args, options, [&](const core::WebClient& c) {
    return core::get_roles(c, args.handle, args.passphrase);
  });
  // A failed lookup looks the same to the caller as having no role; only the log tells them apart.
  if (!roles) {
    core::logger(ADMIN_TARGET)->warn("couldn't ask velk for the person's role: {}", roles.error().text());
    return proto::default_role();
  }
  if (!*roles) return proto::default_role();
  return role_in(**roles, args.org);
}

std::expected<proto::Profiles, std::string> fetch_profiles(const JobArgs& args, std::vector<std::string> nicks,
                                                           const core::WebClientOptions& options) {
  return as_text(with_client(args, options, [&](const core::WebClient& c) {
    // Moving the captured list is sound because `with_client` runs the call at most once.
    return core::get_profiles(c, args.handle, args.passphrase, std::move(nicks));
  }));
}

std::expected<void, std::string> send_admin_request(const JobArgs& args, const chat::AdminRequest& request,
                                                    const core::WebClientOptions& options) {
  return as_text(with_client(args, options, [&](const core::WebClient& c) {
    return core::send_request(c, args.handle, args.passphrase, request.path, request.method);
  }));
}

std::expected<void, std::string> set_display_name(const JobArgs& args, std::string_view name, bool org_only,
                                                  const core::WebClientOptions& options) {
  // Stays unset for an empty or blank name, and is sent that way. Other names are checked before a
  // client is made, so a refused one costs no request.
  std::optional<std::string> new_name;
  if (!unicode::trim(name).empty()) {
    auto checked = proto::valid_display_name(name);
    if (!checked) return std::unexpected(fmt::format("a name is at most {} characters, without line breaks", 64));
    new_name = std::string(*checked);
  }
  return as_text(with_client(args, options, [&](const core::WebClient& c) {
    return core::set_name(c, args.handle, args.passphrase, args.org, args.handle, std::move(new_name), org_only);
  }));
}

// The passphrase is printed as a fixed "…", whatever its value, to keep it out of output.
std::string to_debug(const JobArgs& args) {
  return fmt::format("JobArgs {{ web: {}, org: {}, handle: {}, passphrase: \xe2\x80\xa6 }}",
                     unicode::quote_debug(args.web), unicode::quote_debug(args.org),
                     unicode::quote_debug(args.handle));
}

// GoogleTest picks this up when printing values, so its messages omit the passphrase too.
void PrintTo(const JobArgs& args, std::ostream* os) { *os << to_debug(args); }

}  // namespace velk::desktop
