#pragma once

// The usage counts' HTTP poster: one libcurl handle, HTTPS against the
// system's roots (plain HTTP only to a loopback host), no redirects.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velk::core {

inline constexpr std::string_view USAGE_USER_AGENT = "velk/0.1.23";

struct UsageHttpOptions {
  std::chrono::milliseconds timeout{10'000};
  // Tests only: trust this CA file instead of the system's roots.
  std::optional<std::filesystem::path> ca_file{};
};

class UsageHttpClient {
 public:
  // None when no libcurl handle can be made.
  static std::optional<UsageHttpClient> create(UsageHttpOptions options = {});

  UsageHttpClient(UsageHttpClient&&) noexcept;
  UsageHttpClient& operator=(UsageHttpClient&&) noexcept;
  ~UsageHttpClient();

  // POSTs a JSON body and gives the response status, or the error's text
  // (libcurl's, or the refusal of a plain-HTTP host that is not loopback).
  // The response body is discarded.
  std::expected<long, std::string> post_json(const std::string& url, std::string_view body);

 private:
  struct Impl;
  explicit UsageHttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The HTTP client of the sender: user agent "velk/0.1.23".
std::optional<UsageHttpClient> usage_http_client(UsageHttpOptions options = {});

// Whether a URL may be fetched: https, or http to 127.0.0.0/8, ::1 or
// localhost. The error text says why not.
std::expected<void, std::string> check_usage_url(const std::string& url);

}  // namespace velk::core
