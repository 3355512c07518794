#pragma once

// What the web client and the usage poster share of libcurl.
//
// libcurl is opened on first use rather than linked: it and the libraries it
// brings (GnuTLS, Kerberos, LDAP, SSH, RTMP…) cost every start of the
// program about 10 ms, and a start makes no web request before its window
// shows. The calls below stand for libcurl's own of the same name; while the
// library can't be opened they fail as libcurl does when out of memory.

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

namespace velk::core::detail {

// Opens libcurl and runs curl_global_init, once per process. The reason,
// when the library or one of its calls is missing.
const std::optional<std::string>& curl_global_once();

// "localhost", 127.0.0.0/8 or ::1, with or without brackets.
bool is_loopback_host(std::string_view host);

namespace curl {

// The library's calls, all found.
struct Api {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_share_cleanup) share_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

// The opened library's calls; null when it couldn't be opened.
const Api* api();

inline CURL* easy_init() { return api() ? api()->easy_init() : nullptr; }
inline void easy_cleanup(CURL* h) {
  if (api()) api()->easy_cleanup(h);
}
inline void easy_reset(CURL* h) {
  if (api()) api()->easy_reset(h);
}
// The value goes on as given, with C's promotions, as to libcurl's own call.
template <class T>
CURLcode easy_setopt(CURL* h, CURLoption option, T value) {
  return api() ? api()->easy_setopt(h, option, value) : CURLE_FAILED_INIT;
}
template <class T>
CURLcode easy_getinfo(CURL* h, CURLINFO info, T* out) {
  return api() ? api()->easy_getinfo(h, info, out) : CURLE_FAILED_INIT;
}
inline CURLcode easy_perform(CURL* h) { return api() ? api()->easy_perform(h) : CURLE_FAILED_INIT; }
// libcurl's text for `rc`; the reason the library is missing when it is.
const char* easy_strerror(CURLcode rc);

inline CURLSH* share_init() { return api() ? api()->share_init() : nullptr; }
template <class T>
CURLSHcode share_setopt(CURLSH* share, CURLSHoption option, T value) {
  return api() ? api()->share_setopt(share, option, value) : CURLSHE_NOT_BUILT_IN;
}
inline void share_cleanup(CURLSH* share) {
  if (api()) api()->share_cleanup(share);
}

inline curl_slist* slist_append(curl_slist* list, const char* line) {
  return api() ? api()->slist_append(list, line) : nullptr;
}
inline void slist_free_all(curl_slist* list) {
  if (api()) api()->slist_free_all(list);
}

inline CURLU* url() { return api() ? api()->url() : nullptr; }
inline void url_cleanup(CURLU* u) {
  if (api()) api()->url_cleanup(u);
}
inline CURLUcode url_set(CURLU* u, CURLUPart part, const char* text, unsigned flags) {
  return api() ? api()->url_set(u, part, text, flags) : CURLUE_BAD_HANDLE;
}
inline CURLUcode url_get(CURLU* u, CURLUPart part, char** out, unsigned flags) {
  return api() ? api()->url_get(u, part, out, flags) : CURLUE_BAD_HANDLE;
}
// libcurl's text for `rc`; the reason the library is missing when it is.
const char* url_strerror(CURLUcode rc);
inline void free(void* p) {
  if (api()) api()->free(p);
}

}  // namespace curl

// A parsed URL handle; `u` is null when out of memory or without libcurl.
struct CurlUrl {
  CURLU* u = curl::url();
  CurlUrl() = default;
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;
  ~CurlUrl() { curl::url_cleanup(u); }
  [[nodiscard]] std::optional<std::string> get(CURLUPart part) const {
    char* s = nullptr;
    if (curl::url_get(u, part, &s, 0) != CURLUE_OK) return std::nullopt;
    std::string out(s);
    curl::free(s);
    return out;
  }
};

}  // namespace velk::core::detail
