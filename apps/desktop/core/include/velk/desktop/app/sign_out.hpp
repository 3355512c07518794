#pragma once

// Signing out of one organisation without touching the secret store until
// the new identity is on disk.

#include <string_view>
#include <vector>

#include "velk/desktop/settings.hpp"

namespace velk::desktop {

struct SignOutPlan {
  Identity identity;
  // The sign-ins whose secrets go once the identity is saved.
  std::vector<SignIn> removed;
};

// The identity without the organisation's sign-ins; their server-password
// keys leave `loaded_passwords`, so a save deletes nothing for them.
SignOutPlan plan_sign_out(const Identity& current, std::string_view organisation);

// After the save: forgets each removed sign-in's passphrase and its server
// password, logging at WARN what could not be deleted.
void forget_signed_out(const SignOutPlan& plan, const Identity& before, core::SecretStore& store);

}  // namespace velk::desktop
