#pragma once

// The web service's HTTP client: libcurl over HTTPS (plain HTTP only to this
// machine), with one shared pool of connections, TLS sessions and names per
// client, bounded replies and time-outs.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/core/login_error.hpp"
#include "velk/proto/json.hpp"

namespace velk::core {

inline constexpr std::string_view WEB_USER_AGENT = "velk/0.1.23";

// Reply size caps.
inline constexpr std::size_t JSON_REPLY_CAP = 4u << 20;
inline constexpr std::size_t MEDIA_REPLY_CAP = 32u << 20;
inline constexpr std::size_t FEED_REPLY_CAP = 1u << 20;
// How much of a refused answer's body is read.
inline constexpr std::size_t REFUSAL_READ_CAP = 64u << 10;

// VODA_RER when set and valid UTF-8 (an empty value included), else the
// built-in https address.
std::string web_base_url();

struct WebClientOptions {
  std::chrono::milliseconds timeout{30'000};
  // The media transfers' limit.
  std::chrono::milliseconds transfer_timeout{600'000};
  // Tests only: trust this CA (PEM) instead of the system's roots.
  std::optional<std::string> ca_pem{};
};

struct BasicAuth {
  std::string user;
  std::string password;
};

struct WebRequest {
  std::string method = "GET";
  // Absolute address.
  std::string url;
  // Basic authorization; none for the sign-in and the upload's PUT.
  std::optional<BasicAuth> auth{};
  std::optional<std::string> body{};
  // Sent when not empty.
  std::string content_type{};
  // Further headers, sent in this order.
  std::vector<std::pair<std::string, std::string>> headers{};
  // In place of the client's time-out.
  std::optional<std::chrono::milliseconds> timeout{};
  // A successful answer's body larger than this fails the request.
  std::size_t max_body = JSON_REPLY_CAP;
  // False: a successful answer's body is not kept.
  bool keep_body = true;
  bool user_agent = true;
};

struct WebResponse {
  std::uint16_t status = 0;
  // Whole for a kept successful answer; at most REFUSAL_READ_CAP bytes of any
  // other answer.
  std::string body;
};

class WebClient {
 public:
  // The base with every trailing "/" removed.
  static std::expected<WebClient, LoginError> create(std::string_view base, WebClientOptions options = {});

  [[nodiscard]] const std::string& base() const { return base_; }
  [[nodiscard]] const WebClientOptions& options() const { return options_; }

  // Sends one request, blocking, on an easy handle of the pool that no other
  // request holds meanwhile (so it reuses that handle's connections). Fails with
  // LoginError::Http before connecting when the address is neither https nor
  // http to a loopback host, or the method is not a token.
  [[nodiscard]] std::expected<WebResponse, LoginError> send(const WebRequest& request) const;

  // A request to base + path with Basic authorization.
  [[nodiscard]] WebRequest request(std::string method, std::string_view path, const std::string& user,
                                   const std::string& password) const;

  struct Pool;

 private:
  WebClient(std::string base, std::shared_ptr<Pool> pool, WebClientOptions options)
      : base_(std::move(base)), pool_(std::move(pool)), options_(std::move(options)) {}

  std::string base_;
  std::shared_ptr<Pool> pool_;
  WebClientOptions options_;
};

// Passes a 2xx answer on untouched; any other becomes LoginError::Status
// with the reply's "error" text, or its first 200 characters.
std::expected<WebResponse, LoginError> check_response(WebResponse response, const WebClient& client);

// Whether trying again may help: 502, 503, 504; a failure to resolve,
// connect, shake hands, send, or in time.
bool is_transient(const LoginError& error);

// Whether an address may be fetched: https, or http to 127.0.0.0/8, ::1 or
// localhost. The error is LoginError::Http.
std::expected<void, LoginError> check_web_url(std::string_view url);

// Whether a path holds a "." or ".." segment, its dots also written "%2e".
bool has_dot_segment(std::string_view path);

// A reply body decoded as T; the decoding error becomes LoginError::Http.
template <class T>
std::expected<T, LoginError> decode_reply(const WebResponse& response) {
  auto r = T::from_json(response.body);
  if (!r) return std::unexpected(LoginError{LoginError::Http{r.error().to_error(), 0}});
  return std::move(*r);
}

std::string to_debug(const WebClient& client);

}  // namespace velk::core
