#pragma once

// What the web client and the usage poster share of libcurl.

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

namespace velk::core::detail {

// curl_global_init, once per process.
void curl_global_once();

// "localhost", 127.0.0.0/8 or ::1, with or without brackets.
bool is_loopback_host(std::string_view host);

// A parsed URL handle; `u` is null when out of memory.
struct CurlUrl {
  CURLU* u = curl_url();
  CurlUrl() = default;
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;
  ~CurlUrl() { curl_url_cleanup(u); }
  [[nodiscard]] std::optional<std::string> get(CURLUPart part) const {
    char* s = nullptr;
    if (curl_url_get(u, part, &s, 0) != CURLUE_OK) return std::nullopt;
    std::string out(s);
    curl_free(s);
    return out;
  }
};

}  // namespace velk::core::detail
