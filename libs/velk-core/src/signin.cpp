#include "velk/core/signin.hpp"

#include <utility>

namespace velk::core {

namespace {

std::expected<proto::LoginStatus, LoginError> poll(const WebClient& client, const std::string& id) {
  WebRequest request;
  request.url = client.base() + proto::login_poll_path(id);
  auto response = client.send(request);
  if (!response) return std::unexpected(std::move(response.error()));
  if (response->status == 404) return proto::LoginStatus{proto::LoginStatus::Expired{}};
  auto ok = check_response(std::move(*response), client);
  if (!ok) return std::unexpected(std::move(ok.error()));
  return decode_reply<proto::LoginStatus>(*ok);
}

}  // namespace

std::expected<proto::Credentials, LoginError> device_login(
    std::string_view web, std::string client_text, std::string host, bool all_orgs,
    const std::function<void(const proto::LoginStarted&)>& on_started, const LoginPacing& pacing,
    const WebClientOptions& options) {
  auto client = WebClient::create(web, options);
  if (!client) return std::unexpected(std::move(client.error()));

  proto::LoginStart body{std::move(client_text), std::move(host), proto::LoginKind::Person,
                         all_orgs ? std::optional<bool>(true) : std::nullopt, {}, {}};
  WebRequest start;
  start.method = "POST";
  start.url = client->base() + std::string(proto::LOGIN_PATH);
  start.body = body.to_json();
  start.content_type = "application/json";
  auto response = client->send(start);
  if (!response) return std::unexpected(std::move(response.error()));
  if (response->status == 404 || response->status == 501)
    return std::unexpected(LoginError{LoginError::Unavailable{client->base()}});
  auto ok = check_response(std::move(*response), *client);
  if (!ok) return std::unexpected(std::move(ok.error()));
  auto started = decode_reply<proto::LoginStarted>(*ok);
  if (!started) return std::unexpected(std::move(started.error()));
  on_started(*started);

  const std::chrono::milliseconds interval = std::chrono::seconds(started->interval == 0 ? 1 : started->interval);
  const auto deadline = pacing.now() + std::chrono::seconds(started->expires_in);
  for (;;) {
    const bool last = pacing.now() + interval > deadline;
    auto status = poll(*client, started->id);
    if (!status) {
      if (last || !is_transient(status.error())) return std::unexpected(std::move(status.error()));
    } else if (auto* done = std::get_if<proto::LoginStatus::Done>(&status->value)) {
      return std::move(done->credentials);
    } else if (std::holds_alternative<proto::LoginStatus::Denied>(status->value)) {
      return std::unexpected(LoginError{LoginError::Denied{}});
    } else if (std::holds_alternative<proto::LoginStatus::Expired>(status->value) || last) {
      return std::unexpected(LoginError{LoginError::Expired{}});
    }
    pacing.sleep(interval);
  }
}

}  // namespace velk::core
