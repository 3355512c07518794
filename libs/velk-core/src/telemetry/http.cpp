#include "velk/core/telemetry/http.hpp"

#include <curl/curl.h>

#include "../curl_common.hpp"

namespace velk::core {

namespace curl = detail::curl;

namespace {

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

struct UsageHttpClient::Impl {
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  UsageHttpOptions options;
  char error[CURL_ERROR_SIZE] = {};

  ~Impl() {
    if (curl) curl::easy_cleanup(curl);
    if (headers) curl::slist_free_all(headers);
  }
};

std::expected<void, std::string> check_usage_url(const std::string& url) {
  if (const auto& missing = detail::curl_global_once()) return std::unexpected(*missing);
  detail::CurlUrl u;
  if (!u.u) return std::unexpected(std::string("out of memory"));
  if (curl::url_set(u.u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::unexpected(std::string("not a valid address"));
  auto scheme = u.get(CURLUPART_SCHEME);
  auto host = u.get(CURLUPART_HOST);
  if (!scheme || !host) return std::unexpected(std::string("not a valid address"));
  if (*scheme == "https") return {};
  if (*scheme == "http") {
    if (detail::is_loopback_host(*host)) return {};
    return std::unexpected(std::string("plain HTTP is refused except to a loopback host"));
  }
  return std::unexpected("the scheme " + *scheme + " is refused");
}

UsageHttpClient::UsageHttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UsageHttpClient::UsageHttpClient(UsageHttpClient&&) noexcept = default;
UsageHttpClient& UsageHttpClient::operator=(UsageHttpClient&&) noexcept = default;
UsageHttpClient::~UsageHttpClient() = default;

std::optional<UsageHttpClient> UsageHttpClient::create(UsageHttpOptions options) {
  if (detail::curl_global_once()) return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->curl = curl::easy_init();
  if (!impl->curl) return std::nullopt;
  impl->options = std::move(options);
  for (const char* h : {"Content-Type: application/json", "Expect:"}) {
    curl_slist* next = curl::slist_append(impl->headers, h);
    if (!next) return std::nullopt;
    impl->headers = next;
  }
  CURL* c = impl->curl;
  std::string user_agent(USAGE_USER_AGENT);
  curl::easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());  // libcurl copies strings
  curl::easy_setopt(c, CURLOPT_HTTPHEADER, impl->headers);
  curl::easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl::easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(impl->options.timeout.count()));
  curl::easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl::easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl::easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl::easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl::easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard);
  curl::easy_setopt(c, CURLOPT_ERRORBUFFER, impl->error);
  if (impl->options.ca_file) curl::easy_setopt(c, CURLOPT_CAINFO, impl->options.ca_file->c_str());
  return UsageHttpClient(std::move(impl));
}

std::expected<long, std::string> UsageHttpClient::post_json(const std::string& url, std::string_view body) {
  if (auto ok = check_usage_url(url); !ok) return std::unexpected(std::move(ok.error()));
  CURL* c = impl_->curl;
  impl_->error[0] = '\0';
  curl::easy_setopt(c, CURLOPT_URL, url.c_str());
  curl::easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl::easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  CURLcode rc = curl::easy_perform(c);
  curl::easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
  if (rc != CURLE_OK) return std::unexpected(std::string(impl_->error[0] ? impl_->error : curl::easy_strerror(rc)));
  long status = 0;
  curl::easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::optional<UsageHttpClient> usage_http_client(UsageHttpOptions options) {
  return UsageHttpClient::create(std::move(options));
}

}  // namespace velk::core
