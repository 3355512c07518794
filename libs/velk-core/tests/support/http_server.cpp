/*
 * Runs a small HTTP/1.1 server on the loopback interface, with optional TLS from a throwaway CA,
 * so that clients can be tested against scripted replies. One thread accepts connections and
 * starts a thread for each, which parses requests, records them, asks reply_for for an answer and
 * writes it, looping while the connection stays open. Counters, recorded requests and the script
 * are shared under mutex_, and changed_ signals their changes to waiting tests and to delayed
 * replies. stop must have joined the threads before the descriptors and the TLS context are
 * released, which is why the destructor calls it first.
 */
#include "support/http_server.hpp"

#include "velk/proto/unicode.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace velk::core::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("test HTTP server: " + what);
}

// Turns an OpenSSL free function into a stateless deleter type, so the unique_ptr aliases below
// release their objects on exceptions too.
template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

PkeyPtr new_key() {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) fail("key generation");
  return key;
}

// The context names the issuer and the subject because some values are computed from them: "hash"
// for the subject key identifier is derived from the key in cert, so the public key must be set
// before this is called.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext || !X509_add_ext(cert, ext, -1)) fail("certificate extension");
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// With a null issuer the certificate signs itself and becomes a CA; otherwise it is a server
// certificate signed by issuer_key. Pass issuer and issuer_key together or leave both null.
X509Ptr new_cert(EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuer_key) {
  X509Ptr cert(X509_new());
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Validity starts an hour in the past, which tolerates a small clock difference, and ends 2 * 24
  // * 3600 = 172800 seconds from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (issuer) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Clients match the host against these names, so the address used by base_url has to be
    // listed. "IP:::1" is the prefix "IP:" followed by the address ::1.
    add_ext(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
  } else {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  }
  // Signing comes last because the signature covers the fields and extensions set above.
  if (!X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256())) fail("signing");
  return cert;
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // The pointer refers to memory owned by the BIO, so the text is copied out before the caller
  // frees it.
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string cert_pem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  return bio_text(bio.get());
}

std::string key_pem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // A null cipher writes the key unencrypted, so server_context can read it without a passphrase.
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  return bio_text(bio.get());
}

// The caller owns the returned context. Only the server certificate is loaded, so a client has to
// get the CA certificate separately, for example through write_ca_file.
SSL_CTX* server_context(const TestCa& ca) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) fail("TLS context");
  BioPtr cert_bio(BIO_new_mem_buf(ca.server_cert_pem.data(), static_cast<int>(ca.server_cert_pem.size())));
  X509Ptr cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  BioPtr key_bio(BIO_new_mem_buf(ca.server_key_pem.data(), static_cast<int>(ca.server_key_pem.size())));
  PkeyPtr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  // The certificate goes in first, so that loading the key also checks that the two match. The
  // context takes its own references, and the smart pointers can drop theirs.
  if (!cert || !key || SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) {
    SSL_CTX_free(ctx);
    fail("server certificate");
  }
  return ctx;
}

bool iequals(std::string_view a, std::string_view b) { return velk::proto::unicode::eq_ignore_ascii_case(a, b); }

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Keeps the status line complete for codes not listed: 418 gives "HTTP/1.1 418 Status".
    default: return "Status";
  }
}

// Compared with the unread buffer while a line has no CRLF yet, so it bounds one unfinished line
// rather than the sum of the headers.
constexpr std::size_t kMaxHead = 64 * 1024;

// Parses leading digits in the given base: "1A" in base 16 gives 26. Empty text, text with no
// leading digit and a value too large for size_t all give nullopt.
std::optional<std::size_t> parse_size(std::string_view text, int base) {
  text = trim_ows(text);
  std::size_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return out;
}

}  // namespace

// The CA key is dropped on return, so no further certificate can be issued under this CA.
TestCa TestCa::generate() {
  PkeyPtr ca_key = new_key();
  X509Ptr ca_cert = new_cert(ca_key.get(), "velk test CA", 1, nullptr, nullptr);
  PkeyPtr server_key = new_key();
  X509Ptr server_cert = new_cert(server_key.get(), "127.0.0.1", 2, ca_cert.get(), ca_key.get());
  return TestCa{cert_pem(ca_cert.get()), cert_pem(server_cert.get()), key_pem(server_key.get())};
}

void TestCa::write_ca_file(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << ca_cert_pem;
  // Flushing before the check brings out buffered write errors; a failed open is caught here as
  // well, since the stream is already in a failed state.
  if (!out.flush()) fail("couldn't write " + path.string());
}

// Names compare without regard to ASCII case and the first match wins. A header present with no
// value gives an empty string, not nullopt.
std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

// One accepted connection and its thread.
struct HttpServer::Conn {
  int fd = -1;
  SSL* ssl = nullptr;
  std::size_t index = 0;
  std::thread thread;
  std::string buffer;  // read but not yet used

  // Reads some bytes into buffer; false at the end or on an error.
  bool fill() {
    char chunk[16384];
    long n;
    if (ssl) {
      n = SSL_read(ssl, chunk, sizeof chunk);
    } else {
      do n = ::recv(fd, chunk, sizeof chunk, 0);
      while (n < 0 && errno == EINTR);
    }
    // An orderly close and an error look the same to callers. A shutdown made by stop also ends a
    // blocked read here.
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  bool send_all(std::string_view data) {
    while (!data.empty()) {
      long n;
      if (ssl) {
        n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
      } else {
        // A plain socket suppresses SIGPIPE per call; TLS writes have no such flag and depend on
        // the signal mask set in serve.
        do n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
      }
      if (n <= 0) return false;
      // A write may accept only part of the data, so the loop goes on with the rest.
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads until `count` bytes are buffered.
  bool need(std::size_t count) {
    while (buffer.size() < count)
      if (!fill()) return false;
    return true;
  }

  // Reads one CRLF-ended line (without the CRLF).
  std::optional<std::string> line() {
    std::size_t at;
    // Searching the whole buffer each time finds a CRLF that was split between two reads.
    while ((at = buffer.find("\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead || !fill()) return std::nullopt;
    }
    std::string l = buffer.substr(0, at);
    buffer.erase(0, at + 2);
    return l;
  }

  // Callers make sure with need that count bytes are present; otherwise the result is shorter.
  std::string take(std::size_t count) {
    std::string out = buffer.substr(0, count);
    buffer.erase(0, count);
    return out;
  }
};

HttpServer::HttpServer(HttpServerOptions options) : options_(std::move(options)) {
  if (options_.tls) ssl_ctx_ = server_context(*options_.tls);
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) fail("pipe");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) fail("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    fail(std::string("listen: ") + std::strerror(errno));
  port_ = ntohs(addr.sin_port);
  // Started last, when the socket is listening and port_ is set, so a client may connect as soon
  // as the constructor returns.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
  stop();
  for (int fd : {listen_fd_, wake_pipe_[0], wake_pipe_[1]})
    if (fd >= 0) ::close(fd);
  if (ssl_ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

std::string HttpServer::base_url() const {
  return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void HttpServer::script(std::vector<HttpReply> replies) {
  std::lock_guard lock(mutex_);
  for (auto& r : replies) script_.push_back(std::move(r));
}

void HttpServer::set_handler(std::function<HttpReply(const HttpRequest&)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void HttpServer::set_default_reply(HttpReply reply) {
  std::lock_guard lock(mutex_);
  default_reply_ = std::move(reply);
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t HttpServer::connections() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::size_t HttpServer::max_in_flight() const {
  std::lock_guard lock(mutex_);
  return max_in_flight_;
}

// Counts requests that were fully read, whether or not they were answered. Returns true at once if
// the count is already reached, false on timeout.
bool HttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool HttpServer::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return accepted_ >= count; });
}

void HttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    // A repeated call after a finished stop, such as the destructor's, has nothing left to do.
    if (stopping_ && !acceptor_.joinable()) return;
    stopping_ = true;
    // shutdown wakes a thread blocked on its socket but leaves the descriptor to that thread.
    // Holding the lock that finish takes to close it keeps this from hitting a number that has
    // since been reused.
    for (Conn& c : conns_)
      if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
  }
  changed_.notify_all();
  if (wake_pipe_[1] >= 0) {
    char b = 0;
    // The byte is never read, so the pipe stays readable and the accept loop sees it even if it
    // wasn't polling yet.
    [[maybe_unused]] auto n = ::write(wake_pipe_[1], &b, 1);
  }
  // The acceptor goes first: after that conns_ can't grow and may be walked without the lock.
  // Holding the lock here would deadlock, as connection threads need it to finish. A handler that
  // doesn't return blocks the join below.
  if (acceptor_.joinable()) acceptor_.join();
  for (Conn& c : conns_)
    if (c.thread.joinable()) c.thread.join();
}

bool HttpServer::sleep_unless_stopped(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, so the result is true when the full delay passed and
  // false when the server is stopping.
  return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void HttpServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listener, so a stop wins over a pending connection.
    if (fds[1].revents) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Covers a connection accepted after stop went through conns_: no one would shut it down, so
    // it is closed here.
    if (stopping_) {
      ::close(fd);
      return;
    }
    // The thread keeps a reference to this element, so conns_ must not move its elements as it
    // grows.
    Conn& conn = conns_.emplace_back();
    conn.fd = fd;
    // Numbers start at 0, while accepted_ becomes the count, so the first connection has index 0
    // and leaves the count at 1.
    conn.index = accepted_++;
    conn.thread = std::thread([this, &conn] { serve(conn); });
    changed_.notify_all();
  }
}

// The script is used up first, one reply per request, then the handler answers if there is one,
// then the default reply.
HttpReply HttpServer::reply_for(const HttpRequest& request) {
  std::function<HttpReply(const HttpRequest&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (!script_.empty()) {
      HttpReply r = std::move(script_.front());
      script_.pop_front();
      return r;
    }
    if (!handler_) return default_reply_;
    handler = handler_;
  }
  // Called on a copy and without the lock, so a slow handler doesn't hold up other connections and
  // may itself call methods that lock, such as requests.
  return handler(request);
}

void HttpServer::serve(Conn& conn) {
  // TLS writes go through write(2): keep a peer's hang-up from raising
  // SIGPIPE here (the clients under test must cope with it themselves).
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  auto finish = [&] {
    if (conn.ssl) {
      // The TLS close notice needs an open socket, so it goes out before the close. SSL_free
      // leaves a descriptor given through SSL_set_fd open, hence the separate close below.
      SSL_shutdown(conn.ssl);
      SSL_free(conn.ssl);
      conn.ssl = nullptr;
    }
    std::lock_guard lock(mutex_);
    ::close(conn.fd);
    conn.fd = -1;
  };
  if (ssl_ctx_) {
    conn.ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(conn.ssl, conn.fd);
    // The handshake runs on the connection's thread, so a slow client doesn't hold up the accept
    // loop.
    if (SSL_accept(conn.ssl) != 1) {
      ERR_clear_error();
      return finish();
    }
  }
  if (options_.mode == ConnectionMode::NeverAnswer) {
    while (conn.fill()) conn.buffer.clear();
    return finish();
  }
  if (options_.mode == ConnectionMode::CloseAfterBytes) {
    // Counts bytes after TLS decryption. A limit of 0 closes without reading a request, and one
    // read may go past the limit.
    while (conn.buffer.size() < options_.close_after_bytes && conn.fill()) {
    }
    return finish();
  }
  for (;;) {
    HttpRequest req;
    req.connection = conn.index;
    auto start = conn.line();
    if (!start) return finish();
    std::string_view sl = *start;
    auto sp1 = sl.find(' ');
    auto sp2 = sl.rfind(' ');
    // Splits at the first and the last space. For "GET /a HTTP/1.1" these are at 3 and 6, so the
    // target is the 6 - 3 - 1 = 2 characters "/a". With one space or none the connection closes
    // without a reply.
    if (sp1 == std::string_view::npos || sp2 == sp1) return finish();
    req.method = sl.substr(0, sp1);
    req.target = sl.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = sl.substr(sp2 + 1);
    for (;;) {
      auto l = conn.line();
      if (!l) return finish();
      if (l->empty()) break;
      auto colon = l->find(':');
      if (colon == std::string::npos) return finish();
      // Repeated headers are kept as separate entries in the order received, with names spelled as
      // sent.
      req.headers.emplace_back(l->substr(0, colon), std::string(trim_ows(std::string_view(*l).substr(colon + 1))));
    }
    // A client that sent this header may hold its body back until it gets the interim answer, so
    // it has to go out before the body is read.
    if (auto expect = req.header("Expect"); expect && iequals(*expect, "100-continue"))
      if (!conn.send_all("HTTP/1.1 100 Continue\r\n\r\n")) return finish();
    bool too_large = false;
    // Chunked coding takes precedence over Content-Length; with neither header the body is empty.
    if (auto te = req.header("Transfer-Encoding"); te && iequals(*te, "chunked")) {
      for (;;) {
        auto size_line = conn.line();
        if (!size_line) return finish();
        // Drops a chunk extension: "1A;x=1" gives 26. The code then waits for 28 bytes, keeps 26
        // and discards the CRLF after them.
        auto chunk = parse_size(std::string_view(*size_line).substr(0, size_line->find(';')), 16);
        if (!chunk) return finish();
        std::size_t size = *chunk;
        if (size == 0) {
          // The zero chunk may be followed by trailer lines, which are dropped up to the empty
          // line; left in the buffer, they would be taken for the next request.
          while (auto trailer = conn.line())
            if (trailer->empty()) break;
          break;
        }
        // A body of exactly max_body bytes is still accepted.
        if (req.body.size() + size > options_.max_body) {
          too_large = true;
          break;
        }
        if (!conn.need(size + 2)) return finish();
        req.body += conn.take(size);
        conn.take(2);
      }
    } else if (auto cl = req.header("Content-Length")) {
      auto length = parse_size(*cl, 10);
      if (!length) return finish();
      std::size_t size = *length;
      if (size > options_.max_body) {
        too_large = true;
      } else {
        if (!conn.need(size)) return finish();
        req.body = conn.take(size);
      }
    }
    req.received = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
      // A request is in flight from here, fully read, until its reply is written or given up,
      // including any delay. Two overlapping delayed replies on separate connections thus raise
      // the maximum to 2.
      max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
    }
    changed_.notify_all();
    // The rest of an oversized body is still unread, so this reply also closes the connection;
    // otherwise those bytes would be parsed as a request. It bypasses reply_for, so no scripted
    // reply is used up.
    HttpReply reply = too_large ? HttpReply{413, "", {}, {}, true} : reply_for(req);
    // If the server stops during the delay, nothing is sent, but the code below still runs so that
    // in_flight_ goes back down.
    bool alive = reply.delay.count() == 0 || sleep_unless_stopped(reply.delay);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    bool close = reply.close || iequals(req.header("Connection").value_or(""), "close");
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    if (reply.status >= 200 && reply.status != 204 && reply.status != 304)
      out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (close) out += "Connection: close\r\n";
    out += "\r\n";
    // A HEAD reply announces the body's length but leaves the body out, as HTTP requires.
    if (req.method != "HEAD") out += reply.body;
    alive = alive && conn.send_all(out);
    {
      std::lock_guard lock(mutex_);
      --in_flight_;
    }
    changed_.notify_all();
    // Otherwise the loop reads the next request from the same connection, starting with whatever
    // is left in the buffer.
    if (!alive || close) return finish();
  }
}

}  // namespace velk::core::testing
