#pragma once

// The device-code sign-in: start a login, hand its code on, poll until the
// browser confirms, turns it down or the time runs out.

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "velk/core/login_error.hpp"
#include "velk/core/media.hpp"
#include "velk/core/web.hpp"
#include "velk/proto/login.hpp"

namespace velk::core {

// The clock and the wait between polls; tests pass virtual ones.
struct LoginPacing {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  Sleep sleep = sleep_function();
};

// Runs the whole sign-in on the calling thread. `on_started` gets the start
// answer before the first poll. No request carries authorization.
std::expected<proto::Credentials, LoginError> device_login(
    std::string_view web, std::string client_text, std::string host, bool all_orgs,
    const std::function<void(const proto::LoginStarted&)>& on_started, const LoginPacing& pacing = {},
    const WebClientOptions& options = {});

}  // namespace velk::core
