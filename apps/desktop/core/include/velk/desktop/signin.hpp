#pragma once

// The device-code sign-in on its thread "signin", reporting to the window
// through a channel, and the identity changes that a sign-in and a sign-out
// make.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "velk/core/secrets.hpp"
#include "velk/core/signin.hpp"
#include "velk/desktop/settings.hpp"
#include "velk/desktop/ui_channel.hpp"
#include "velk/proto/error.hpp"
#include "velk/proto/login.hpp"

namespace velk::desktop {

struct SignInUpdate {
  // The login exists: show its code and address.
  struct Started {
    proto::LoginStarted login;
  };
  struct Done {
    std::unique_ptr<proto::Credentials> credentials;
  };
  // The error chain text.
  struct Failed {
    std::string text;
  };
  std::variant<Started, Done, Failed> value;
};

struct SignInOptions {
  core::LoginPacing pacing{};
  core::WebClientOptions web{};
  // Called on the sign-in thread, before the start request.
  std::function<std::string()> machine_name{};
  // Starts the thread; the default is a std::thread, detached. Tests inject
  // a failure.
  std::function<void(std::function<void()>)> spawn{};
};

// Spawns the sign-in with every organisation asked for; returns at once.
UiReceiver<SignInUpdate> start_signin(UiExecutor& executor, std::string web, std::string client_text,
                                      SignInOptions options = {});
// Sends Started, then one Done or Failed; a gone receiver drops them.
UiReceiver<SignInUpdate> spawn_signin_thread(UiExecutor& executor, std::string web, std::string client_text,
                                             bool all_orgs, SignInOptions options);

// The login's sign-ins first, then the other stored organisations.
proto::Result<Identity> identities_from_login(const Identity& current, const proto::Credentials& credentials,
                                              std::string_view web, core::SecretStore& store);
// The identity without that organisation (its passphrase deleted first).
proto::Result<Identity> identity_after_sign_out(const Identity& current, std::string_view organisation,
                                                core::SecretStore& store);

}  // namespace velk::desktop
