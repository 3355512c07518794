#pragma once

// A scripted HTTP/1.1 server on 127.0.0.1 for tests, plain or over TLS with a
// throw-away certificate authority made at run time. It records every request
// and answers each from a script, a handler or a default reply; two
// connection modes misbehave on purpose (never answer, or close after a few
// bytes).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velk::core::testing {

// A certificate authority and one server certificate it signed, valid for
// 127.0.0.1, ::1 and localhost. Keys are P-256; everything is PEM text.
struct TestCa {
  std::string ca_cert_pem;
  std::string server_cert_pem;
  std::string server_key_pem;

  static TestCa generate();
  // Writes the CA certificate to `path` for clients that take a CA file.
  void write_ca_file(const std::filesystem::path& path) const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;
  std::string version;
  Headers headers{};
  std::string body{};
  // Which accepted connection it came on, counted from 0.
  std::size_t connection = 0;
  std::chrono::steady_clock::time_point received;

  // The first header of that name (compared without ASCII case), or none.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct HttpReply {
  int status = 200;
  std::string body{};
  Headers headers{};
  // Held back this long before the reply is written.
  std::chrono::milliseconds delay{0};
  // Close the connection after this reply.
  bool close = false;
};

enum class ConnectionMode {
  Answer,           // read requests and answer them
  NeverAnswer,      // read everything, answer nothing, until the peer goes
  CloseAfterBytes,  // read `close_after_bytes` bytes, then close
};

struct HttpServerOptions {
  // Serve TLS with this authority's server certificate.
  std::optional<TestCa> tls{};
  ConnectionMode mode = ConnectionMode::Answer;
  std::size_t close_after_bytes = 1024;
  // Largest request body taken; a larger one is answered 413 and closed.
  std::size_t max_body = 64 * 1024 * 1024;
};

class HttpServer {
 public:
  explicit HttpServer(HttpServerOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  [[nodiscard]] std::string base_url() const;

  // Replies used in order, one per request, before the handler.
  void script(std::vector<HttpReply> replies);
  // Answers requests once the script is used up.
  void set_handler(std::function<HttpReply(const HttpRequest&)> handler);
  // Answers when there is neither a script nor a handler (200 by default).
  void set_default_reply(HttpReply reply);

  [[nodiscard]] std::vector<HttpRequest> requests() const;
  [[nodiscard]] std::size_t connections() const;
  // Most requests ever being answered at the same time.
  [[nodiscard]] std::size_t max_in_flight() const;
  // Waits until at least `count` requests were received.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
  // Waits until at least `count` connections were accepted.
  bool wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const;

  // Stops accepting, wakes and closes every connection, joins the threads.
  void stop();

 private:
  struct Conn;
  void accept_loop();
  void serve(Conn& conn);
  HttpReply reply_for(const HttpRequest& request);
  bool sleep_unless_stopped(std::chrono::milliseconds delay);

  HttpServerOptions options_;
  void* ssl_ctx_ = nullptr;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::list<Conn> conns_;
  std::deque<HttpReply> script_;
  std::function<HttpReply(const HttpRequest&)> handler_;
  HttpReply default_reply_;
  std::vector<HttpRequest> requests_;
  std::size_t accepted_ = 0;
  std::size_t in_flight_ = 0;
  std::size_t max_in_flight_ = 0;
};

}  // namespace velk::core::testing
