/*
 * Sends HTTP requests to a web service through libcurl and turns failures into LoginError values.
 * A request built by WebClient goes through send, which checks its URL, borrows an easy handle
 * from the pool, runs the transfer with on_body collecting the reply, and returns the status with
 * the body. Any HTTP status counts as a reply there; check_response is the step that turns a
 * status outside 200 to 299 into an error, and is_transient then sorts errors by whether they look
 * passing. The pool is the state shared between requests, so its parts are locked.
 */
#include "velk/core/web.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "curl_common.hpp"
#include "velk/proto/media.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::core {

namespace curl = detail::curl;

namespace unicode = proto::unicode;

namespace {

using detail::CurlUrl;
using detail::is_loopback_host;

// Owns a libcurl header list, which must stay alive until the transfer that uses it has ended.
struct Slist {
  curl_slist* list = nullptr;
  ~Slist() { curl::slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl::slist_append(list, line.c_str());
    // On failure curl_slist_append returns null and leaves the old list intact, so list is
    // replaced only on success and the destructor still frees the earlier lines.
    if (!next) return false;
    list = next;
    return true;
  }
};

// What on_body does with the reply, settled once at the first chunk: Keep stores a wanted success
// body, Drain reads and discards an unwanted one, and Truncate stores the start of a refusal. A
// reply without a body leaves it Undecided.
enum class BodyMode { Undecided, Keep, Drain, Truncate };

// The state of one transfer, passed to on_body as its user pointer. It lives on the stack of send,
// so the handle must not run again with this pointer after send returns.
struct Transfer {
  CURL* handle = nullptr;
  const WebRequest* request = nullptr;
  BodyMode mode = BodyMode::Undecided;
  std::string body;
  // Bytes discarded so far; counted in Drain mode only, where body stays empty.
  std::size_t seen = 0;
  // Both flags mark a transfer that on_body ended itself: over_cap makes send fail, while stopped
  // means enough was read and the reply still counts.
  bool over_cap = false;
  bool stopped = false;
};

bool is_success(long status) { return status >= 200 && status <= 299; }

// Libcurl calls this for each piece of the body. Returning anything other than the n bytes offered
// aborts the transfer with CURLE_WRITE_ERROR, so each return of 0 first sets the flag that tells
// send why.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t.mode == BodyMode::Undecided) {
    long status = 0;
    curl::easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
      t.mode = BodyMode::Truncate;
    } else if (!t.request->keep_body) {
      t.mode = BodyMode::Drain;
    } else {
      t.mode = BodyMode::Keep;
      curl_off_t length = -1;
      curl::easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      // A declared length lets an oversized reply be refused before any of it is stored. The
      // length is -1 when the server gives none, and then the running check below does the work.
      if (length > 0 && static_cast<std::uint64_t>(length) > t.request->max_body) {
        t.over_cap = true;
        return 0;
      }
    }
  }
  switch (t.mode) {
    case BodyMode::Keep:
      // A body of exactly max_body bytes is accepted: with a limit of 1000 and 900 stored, a chunk
      // of 100 fits and one of 101 fails.
      if (t.body.size() + n > t.request->max_body) {
        t.over_cap = true;
        return 0;
      }
      t.body.append(data, n);
      return n;
    case BodyMode::Drain:
      t.seen += n;
      // Reading a short unwanted body to its end lets libcurl reuse the connection; past the cap,
      // dropping the connection is cheaper than reading on.
      if (t.seen > REFUSAL_READ_CAP) {
        t.stopped = true;
        return 0;
      }
      return n;
    default: {
      // The body never grows past the cap in this mode, so the subtraction can't wrap. With 10
      // bytes of room and a chunk of 25, 10 are stored and the transfer stops.
      const std::size_t room = REFUSAL_READ_CAP - t.body.size();
      t.body.append(data, std::min(room, n));
      if (n >= room) {
        t.stopped = true;
        return 0;
      }
      return n;
    }
  }
}

// Picks the libcurl failures that may pass on a later try. A timeout can also strike after the
// server has acted on the request, so a caller that resends must allow for that.
bool is_transient_code(int code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The environment variable wins over the built-in address, but only when it is valid UTF-8;
// otherwise it is ignored without an error.
std::string web_base_url() {
  if (const char* v = std::getenv("VODA_RER"); v && unicode::is_valid_utf8(v)) return v;
  return VELK_WEB_URL;
}

// What one client and its clones share: TLS sessions and names through a
// libcurl share (safe across threads with its locks), and connections
// through a pool of easy handles, each kept by one request at a time, since
// libcurl's connection cache must not be shared by concurrent threads.
struct WebClient::Pool {
  // Idle handles kept; more concurrent requests make and drop handles.
  static constexpr std::size_t MAX_IDLE = 16;

  std::once_flag made;
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, indexed by libcurl's own enum, so work on TLS sessions
  // doesn't hold up name lookups.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::mutex idle_lock;
  std::vector<CURL*> idle;

  Pool() = default;
  // The share, made with the first request: libcurl opens on the thread
  // that sends, not on the one that made the client. Null when it can't be.
  CURLSH* shared() {
    // A failed first attempt is final for this pool: call_once doesn't run again, share stays
    // null, and later requests fail in send.
    std::call_once(made, [this] {
      if (detail::curl_global_once()) return;
      share = curl::share_init();
      if (!share) return;
      curl::share_setopt(share, CURLSHOPT_LOCKFUNC, &Pool::lock);
      curl::share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Pool::unlock);
      curl::share_setopt(share, CURLSHOPT_USERDATA, this);
      curl::share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      curl::share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    });
    return share;
  }
  // The handles go first, because libcurl refuses to clean up a share that handles are still
  // attached to.
  ~Pool() {
    for (CURL* h : idle) curl::easy_cleanup(h);
    if (share) curl::share_cleanup(share);
  }
  // The share holds this object's address as its callback data, so a pool must not be copied.
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // An idle handle with its open connections, or a new one (null when out
  // of memory).
  CURL* take() {
    {
      std::lock_guard guard(idle_lock);
      if (!idle.empty()) {
        // The most recently returned handle is taken first, as its connections are the likeliest
        // to be still open.
        CURL* h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    return curl::easy_init();
  }
  // The reset drops the options, including pointers into the finished request, but keeps live
  // connections. It happens before the handle enters the idle list, since another thread may take
  // it at once.
  void give(CURL* h) {
    curl::easy_reset(h);
    {
      std::lock_guard guard(idle_lock);
      if (idle.size() < MAX_IDLE) {
        idle.push_back(h);
        return;
      }
    }
    curl::easy_cleanup(h);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

namespace {

// A handle taken from the pool for one request and given back after it.
struct PooledEasy {
  // A reference, so the pool must outlive this object; in send, the client's shared pointer holds
  // it.
  WebClient::Pool& pool;
  CURL* h;
  explicit PooledEasy(WebClient::Pool& p) : pool(p), h(p.take()) {}
  ~PooledEasy() {
    if (h) pool.give(h);
  }
  PooledEasy(const PooledEasy&) = delete;
  PooledEasy& operator=(const PooledEasy&) = delete;
};

}  // namespace

std::expected<WebClient, LoginError> WebClient::create(std::string_view base, WebClientOptions options) {
  auto pool = std::make_shared<Pool>();
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return WebClient(std::string(base), std::move(pool), std::move(options));
}

WebRequest WebClient::request(std::string method, std::string_view path, const std::string& user,
                              const std::string& password) const {
  WebRequest r;
  r.method = std::move(method);
  r.url = base_ + std::string(path);
  r.auth = BasicAuth{user, password};
  return r;
}

// Accepts https to any host and http to a loopback host. Libcurl's own parser splits the URL, so
// the host judged here is read by the same rules as the one later connected to.
std::expected<void, LoginError> check_web_url(std::string_view url) {
  if (const auto& missing = detail::curl_global_once()) return std::unexpected(LoginError::http(*missing));
  CurlUrl u;
  if (!u.u) return std::unexpected(LoginError::http("out of memory"));
  std::string text(url);
  if (CURLUcode rc = curl::url_set(u.u, CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK)
    return std::unexpected(LoginError::http(fmt::format("{}: {}", unicode::quote_debug(text), curl::url_strerror(rc))));
  auto scheme = u.get(CURLUPART_SCHEME);
  auto host = u.get(CURLUPART_HOST);
  if (scheme && host) {
    // Lowercasing makes the comparison independent of how the scheme was typed.
    std::string s = unicode::ascii_lower(*scheme);
    if (s == "https" || (s == "http" && is_loopback_host(*host))) return {};
  }
  return std::unexpected(LoginError::http("only https, or http to this machine"));
}

std::expected<WebResponse, LoginError> WebClient::send(const WebRequest& req) const {
  if (auto ok = check_web_url(req.url); !ok) return std::unexpected(std::move(ok.error()));
  // The method is copied into the request line as it is, so a space or line break in it would
  // change the request.
  if (!proto::is_http_token(req.method)) return std::unexpected(LoginError::http("the method is not a token"));
  CURLSH* share = pool_->shared();
  if (share == nullptr) return std::unexpected(LoginError::http("the HTTP client can't be made"));
  PooledEasy easy(*pool_);
  if (!easy.h) return std::unexpected(LoginError::http("the HTTP client can't be made"));
  CURL* h = easy.h;
  char error[CURL_ERROR_SIZE] = {};
  Slist headers;
  // A name with nothing after the colon removes a header. Without this, libcurl may announce a
  // large body with "Expect: 100-continue" and wait for an answer before sending it.
  bool ok = headers.add("Expect:");
  bool has_type = !req.content_type.empty();
  for (const auto& [name, value] : req.headers) {
    if (unicode::eq_ignore_ascii_case(name, "content-type")) has_type = true;
    // An empty value needs libcurl's semicolon form: "X-A;" sends an empty X-A header, while
    // "X-A:" would remove it. Once an append fails, ok skips the rest.
    ok = ok && headers.add(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!req.content_type.empty()) ok = ok && headers.add("Content-Type: " + req.content_type);
  // Stops libcurl from labelling a POST body as form data when the caller named no type.
  if (!has_type) ok = ok && headers.add("Content-Type:");
  if (!ok) return std::unexpected(LoginError::http("out of memory"));

  Transfer t;
  t.handle = h;
  t.request = &req;
  const auto timeout = req.timeout.value_or(options_.timeout);
  curl::easy_setopt(h, CURLOPT_SHARE, share);
  // Keeps libcurl from using signals for timeouts, which isn't sound in a program with several
  // threads.
  curl::easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl::easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl::easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl::easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Narrower than the first request's schemes: even one that began with http on this machine can
  // be redirected only to https.
  curl::easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl::easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl::easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl::easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl::easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl::easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl::easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl::easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl::easy_setopt(h, CURLOPT_WRITEDATA, &t);
  if (req.user_agent) curl::easy_setopt(h, CURLOPT_USERAGENT, WEB_USER_AGENT.data());
  if (options_.ca_pem) {
    // The blob struct ends with this block, and CURL_BLOB_COPY makes libcurl take its own copy of
    // the certificates.
    curl_blob blob{const_cast<char*>(options_.ca_pem->data()), options_.ca_pem->size(), CURL_BLOB_COPY};
    curl::easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (req.auth) {
    curl::easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl::easy_setopt(h, CURLOPT_USERNAME, req.auth->user.c_str());
    curl::easy_setopt(h, CURLOPT_PASSWORD, req.auth->password.c_str());
  }
  // The body decides the setup, and the method name is laid over it: PUT with a body is set up as
  // a POST renamed PUT, while DELETE without one just gets its name. A POST without a body still
  // sends a length of zero.
  if (req.method == "GET" && !req.body) {
    curl::easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (req.body || req.method == "POST") {
    // libcurl reads the body from here during the transfer.
    static const char nothing[] = "";
    const char* data = req.body ? req.body->data() : nothing;
    const std::size_t size = req.body ? req.body->size() : 0;
    // The explicit size lets the body hold NUL bytes; otherwise libcurl would measure it with
    // strlen.
    curl::easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl::easy_setopt(h, CURLOPT_POSTFIELDS, data);
    if (req.method != "POST") curl::easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else {
    curl::easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  const CURLcode rc = curl::easy_perform(h);
  // The password must not outlive the request in libcurl's copies.
  if (req.auth) curl::easy_setopt(h, CURLOPT_PASSWORD, "");
  // Tested before rc, which would show only a general write error for a reply that on_body
  // refused.
  if (t.over_cap) return std::unexpected(LoginError::http(fmt::format("the reply is larger than {} bytes", req.max_body)));
  // A write error with stopped set is the planned early end of a drained or truncated reply, so it
  // goes on as a success.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.stopped)) {
    std::string cause = error[0] ? std::string(error) : std::string(curl::easy_strerror(rc));
    return std::unexpected(LoginError{LoginError::Http{proto::Error(std::move(cause)), static_cast<int>(rc)}});
  }
  long status = 0;
  curl::easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (t.mode == BodyMode::Drain) t.body.clear();
  return WebResponse{static_cast<std::uint16_t>(status), std::move(t.body)};
}

// Finds "." and ".." segments, also when their dots are percent-encoded, since URL handling may
// resolve them and so change the path. In "/a/%2e./b" the second name counts two dots and matches;
// "..." counts three and doesn't.
bool has_dot_segment(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view seg = path.substr(start, end - start);
    std::size_t dots = 0;
    bool other = false;
    for (std::size_t i = 0; i < seg.size() && !other;) {
      if (seg[i] == '.') {
        ++dots;
        ++i;
      } else if (seg.substr(i, 3) == "%2e" || seg.substr(i, 3) == "%2E") {
        ++dots;
        i += 3;
      } else {
        other = true;
      }
    }
    if (!other && (dots == 1 || dots == 2)) return true;
    // Steps over the slash. After the last segment end equals the size, so start passes it and the
    // loop stops; an empty last segment is still looked at.
    start = end + 1;
  }
  return false;
}

// For a refusal, the message is the string under "error" in a JSON object, or else the start of
// the body as text.
std::expected<WebResponse, LoginError> check_response(WebResponse response, const WebClient& client) {
  if (is_success(response.status)) return response;
  // The body may have been cut in the middle of a character, so it is made valid before it is
  // parsed or stepped through.
  std::string text = unicode::to_valid_utf8(response.body);
  std::optional<std::string> message;
  if (auto v = proto::json::parse(text); v && v->is_object())
    if (const auto* e = v->find("error"); e && e->is_string()) message = e->as_string();
  if (!message) {
    std::size_t pos = 0;
    // Counts characters rather than bytes, so the cut can't split one: 300 two-byte characters
    // leave 200, which is 400 bytes.
    for (std::size_t n = 0; n < 200 && pos < text.size(); ++n) unicode::next_scalar(text, pos);
    message = text.substr(0, pos);
  }
  return std::unexpected(LoginError{LoginError::Status{client.base(), response.status, std::move(*message)}});
}

// Of the HTTP statuses only 502, 503 and 504 count; a 500 does not. Errors that are neither a
// status nor a transport failure are never transient.
bool is_transient(const LoginError& error) {
  if (const auto* s = std::get_if<LoginError::Status>(&error.value))
    return s->status == 502 || s->status == 503 || s->status == 504;
  if (const auto* h = std::get_if<LoginError::Http>(&error.value)) return is_transient_code(h->code);
  return false;
}

std::string to_debug(const WebClient& client) {
  return fmt::format("WebClient {{ base: {} }}", unicode::quote_debug(client.base()));
}

}  // namespace velk::core
