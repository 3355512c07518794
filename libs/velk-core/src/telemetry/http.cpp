#include "velk/core/telemetry/http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <mutex>

namespace velk::core {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

bool is_loopback_host(const std::string& host) {
  if (host == "localhost") return true;
  std::string bare = host;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace

struct UsageHttpClient::Impl {
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  UsageHttpOptions options;
  char error[CURL_ERROR_SIZE] = {};

  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
    if (headers) curl_slist_free_all(headers);
  }
};

std::expected<void, std::string> check_usage_url(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::unexpected(std::string("out of memory"));
  std::expected<void, std::string> result;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
      curl_url_get(u, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    result = std::unexpected(std::string("not a valid address"));
  } else if (std::string_view(scheme) == "https") {
  } else if (std::string_view(scheme) == "http") {
    if (!is_loopback_host(host)) result = std::unexpected(std::string("plain HTTP is refused except to a loopback host"));
  } else {
    result = std::unexpected("the scheme " + std::string(scheme) + " is refused");
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(u);
  return result;
}

UsageHttpClient::UsageHttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UsageHttpClient::UsageHttpClient(UsageHttpClient&&) noexcept = default;
UsageHttpClient& UsageHttpClient::operator=(UsageHttpClient&&) noexcept = default;
UsageHttpClient::~UsageHttpClient() = default;

std::optional<UsageHttpClient> UsageHttpClient::create(UsageHttpOptions options) {
  global_init();
  auto impl = std::make_unique<Impl>();
  impl->curl = curl_easy_init();
  if (!impl->curl) return std::nullopt;
  impl->options = std::move(options);
  for (const char* h : {"Content-Type: application/json", "Expect:"}) {
    curl_slist* next = curl_slist_append(impl->headers, h);
    if (!next) return std::nullopt;
    impl->headers = next;
  }
  CURL* c = impl->curl;
  std::string user_agent(USAGE_USER_AGENT);
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());  // libcurl copies strings
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, impl->headers);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(impl->options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, impl->error);
  if (impl->options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, impl->options.ca_file->c_str());
  return UsageHttpClient(std::move(impl));
}

std::expected<long, std::string> UsageHttpClient::post_json(const std::string& url, std::string_view body) {
  if (auto ok = check_usage_url(url); !ok) return std::unexpected(std::move(ok.error()));
  CURL* c = impl_->curl;
  impl_->error[0] = '\0';
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  CURLcode rc = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
  if (rc != CURLE_OK) return std::unexpected(std::string(impl_->error[0] ? impl_->error : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::optional<UsageHttpClient> usage_http_client(UsageHttpOptions options) {
  return UsageHttpClient::create(std::move(options));
}

}  // namespace velk::core
