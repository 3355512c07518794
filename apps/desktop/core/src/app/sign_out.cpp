/*
 * Signs an organisation out in two steps. plan_sign_out edits a copy of the identity and lists the
 * removed entries, touching no store; forget_signed_out then deletes the secrets of those entries.
 * The second step needs the identity from before, because the plan's copy has already dropped
 * their loaded passwords.
 */
#include "velk/desktop/app/sign_out.hpp"

#include "velk/core/logging.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/signin_list.hpp"

namespace velk::desktop {

SignOutPlan plan_sign_out(const Identity& current, std::string_view organisation) {
  SignOutPlan plan{current, {}};
  Identity& next = plan.identity;
  const bool was_first = !current.signin.empty() && current.signin.front().organisation() == organisation;
  std::erase_if(next.signin, [&](const SignIn& s) {
    if (s.organisation() != organisation) return false;
    next.loaded_passwords.erase(signin_server_password_key(s));
    plan.removed.push_back(s);
    return true;
  });
  // With entries A and B, removing A hands B's nick and server to the identity; removing B changes
  // neither. When no entry is left, the old values stay.
  if (was_first && !plan.removed.empty() && !next.signin.empty()) {
    next.nick = next.signin.front().nick;
    next.server = next.signin.front().server;
  }
  return plan;
}

void forget_signed_out(const SignOutPlan& plan, const Identity& before, core::SecretStore& store) {
  const auto warn = [](std::string_view key, const core::SecretsError& error) {
    core::logger(APP_TARGET)->warn("couldn't forget the passphrase of {}: {}", key, error.to_error().display());
  };
  for (const SignIn& signin : plan.removed) {
    // A failure is logged and the loop goes on, so one stubborn secret does not keep the rest.
    if (auto forgot = forget_passphrase(signin, store); !forgot) warn(signin.label(), forgot.error());
    const std::string key = signin_server_password_key(signin);
    if (!before.loaded_passwords.contains(key)) continue;
    if (auto deleted = store.delete_(key); !deleted) warn(key, deleted.error());
  }
}

}  // namespace velk::desktop
