/*
 * Opens libcurl at run time, looks up its functions by name and answers whether a host is the
 * local machine. loaded() runs open_curl() once and keeps the outcome, good or bad, for the whole
 * process. curl::api() hands out the table of functions, or null if even one was missing, and the
 * wrappers in the header go through it. curl::api() doesn't run curl_global_init;
 * curl_global_once() does, so call that before the first handle is made.
 */
#include "curl_common.hpp"

#include <arpa/inet.h>
#include <dlfcn.h>

#include <mutex>

namespace velk::core::detail {
namespace {

// The library by its soname, so the one the headers came from.
constexpr const char* CURL_LIBRARY = "libcurl.so.4";

struct Loaded {
  std::optional<curl::Api> api;
  // "libcurl couldn't be loaded: " and the cause, when it couldn't.
  std::optional<std::string> missing;
};

// F comes from the field of curl::Api, so the cast gives the type curl.h declares. Only the first
// name not found is reported.
template <class F>
void find(void* lib, const char* name, F& out, std::optional<std::string>& missing) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  if (out == nullptr && !missing) missing = std::string(CURL_LIBRARY) + " has no " + name;
}

Loaded open_curl() {
  Loaded l;
  std::optional<std::string>& m = l.missing;
  void* lib = dlopen(CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    // dlerror() clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    m = why != nullptr ? std::string(why) : std::string(CURL_LIBRARY) + " can't be opened";
  } else {
    curl::Api a{};
    find(lib, "curl_global_init", a.global_init, m);
    find(lib, "curl_easy_init", a.easy_init, m);
    find(lib, "curl_easy_cleanup", a.easy_cleanup, m);
    find(lib, "curl_easy_reset", a.easy_reset, m);
    find(lib, "curl_easy_setopt", a.easy_setopt, m);
    find(lib, "curl_easy_getinfo", a.easy_getinfo, m);
    find(lib, "curl_easy_perform", a.easy_perform, m);
    find(lib, "curl_easy_strerror", a.easy_strerror, m);
    find(lib, "curl_share_init", a.share_init, m);
    find(lib, "curl_share_setopt", a.share_setopt, m);
    find(lib, "curl_share_cleanup", a.share_cleanup, m);
    find(lib, "curl_slist_append", a.slist_append, m);
    find(lib, "curl_slist_free_all", a.slist_free_all, m);
    find(lib, "curl_url", a.url, m);
    find(lib, "curl_url_cleanup", a.url_cleanup, m);
    find(lib, "curl_url_set", a.url_set, m);
    find(lib, "curl_url_get", a.url_get, m);
    find(lib, "curl_url_strerror", a.url_strerror, m);
    find(lib, "curl_free", a.free, m);
    // Kept open for the process: handles and the share outlive any one user.
    if (!m) l.api = a;
  }
  // Added last, because find() takes a set `m` as a failure already noted.
  if (m) m = "libcurl couldn't be loaded: " + *m;
  return l;
}

// Opened once, on the first call from any thread.
const Loaded& loaded() {
  // A failure is kept too: a later call doesn't try again.
  static const Loaded l = open_curl();
  return l;
}

}  // namespace

const curl::Api* curl::api() {
  const auto& l = loaded();
  return l.api ? &*l.api : nullptr;
}

const std::optional<std::string>& curl_global_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (const curl::Api* a = curl::api()) a->global_init(CURL_GLOBAL_DEFAULT);
  });
  return loaded().missing;
}

const char* curl::easy_strerror(CURLcode rc) {
  if (const Api* a = api()) return a->easy_strerror(rc);
  // Without a table `missing` is always set, and it lives in the static, so the pointer stays
  // valid.
  return loaded().missing->c_str();
}

const char* curl::url_strerror(CURLUcode rc) {
  if (const Api* a = api()) return a->url_strerror(rc);
  return loaded().missing->c_str();
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost") return true;
  std::string bare(host);
  // The size test keeps front() and back() off an empty string. "[::1]" becomes "::1".
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace velk::core::detail
