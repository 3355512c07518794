#pragma once

// The landed background jobs against a local HTTPS server: the sign-in
// trusts the test authority and its poll waits take no time; the update
// check answers only when a test sends on its channel.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velk/desktop/app/ports.hpp"
#include "velk/desktop/signin.hpp"

namespace velk::desktop::testing {

struct LoopbackJobs final : Jobs {
  std::shared_ptr<Jobs> real = web_jobs();
  core::WebClientOptions web;
  JobReceiver<std::optional<proto::Release>> check_update() override {
    auto [sender, receiver] = make_job_reply<std::optional<proto::Release>>();
    updates.push_back(std::move(sender));
    return std::move(receiver);
  }
  UiReceiver<SignInUpdate> start_signin(UiExecutor& executor, std::string address, std::string client_text) override {
    SignInOptions options;
    options.web = web;
    options.pacing.sleep = [](std::chrono::milliseconds) {};
    options.machine_name = [] { return std::string("desk"); };
    return desktop::start_signin(executor, std::move(address), std::move(client_text), std::move(options));
  }
  std::expected<proto::Profiles, std::string> profiles(const JobArgs& a, std::vector<std::string> nicks) override {
    return real->profiles(a, std::move(nicks));
  }
  std::string role(const JobArgs& a) override { return real->role(a); }
  std::expected<void, std::string> admin(const JobArgs& a, const chat::AdminRequest& r) override {
    return real->admin(a, r);
  }
  SharedBytes media(const MediaClient& c, const proto::File& f, std::uint32_t w) override { return real->media(c, f, w); }
  SharedBytes media_at(const MediaClient& c, const std::string& a) override { return real->media_at(c, a); }
  SharedBytes avatar(const MediaClient& c, std::string_view n, std::uint32_t s) override { return real->avatar(c, n, s); }
  SharedPreview preview(const MediaClient& c, const proto::File& f) override { return real->preview(c, f); }
  std::vector<JobSender<std::optional<proto::Release>>> updates;
};

// The web service's address for the sign-in, while it lives.
struct WebAddress {
  explicit WebAddress(const std::string& address) { ::setenv("VODA_RER", address.c_str(), 1); }
  ~WebAddress() { ::unsetenv("VODA_RER"); }
};

}  // namespace velk::desktop::testing
