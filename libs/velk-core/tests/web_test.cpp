#include <gtest/gtest.h>
#include <link.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "velk/core/admin.hpp"
#include "velk/core/web.hpp"
#include "support/web_fixture.hpp"

using namespace std::chrono_literals;
using namespace velk::core;
using namespace velk::core::testing;

namespace {

// Whether a shared object whose path holds `name` is loaded.
bool loaded(const char* name) {
  struct Search {
    const char* name;
    bool found = false;
  } search{name};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s->name) != nullptr) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

std::string http_cause(const LoginError& e) {
  const auto* h = std::get_if<LoginError::Http>(&e.value);
  return h ? h->cause.display() : "not Http: " + e.debug();
}

}  // namespace

TEST(LoginError, TextsAndChains) {
  struct Case {
    LoginError error;
    std::string text;
  };
  const std::vector<Case> cases = {
      {LoginError::http("boom"), "talking to the web app"},
      {{LoginError::Unavailable{"https://w"}},
       "https://w doesn't take logins yet: set the server up with `velk init --server <host>`"},
      {{LoginError::Status{"https://w", 503, "down"}}, "https://w answered 503 Service Unavailable: down"},
      {{LoginError::Status{"https://w", 599, ""}}, "https://w answered 599 <unknown status code>: "},
      {{LoginError::Foreign{"https://w", "https://x/a"}}, "https://x/a isn't on https://w"},
      {{LoginError::NotYet{"https://w", "avatars"}}, "https://w doesn't serve avatars yet"},
      {{LoginError::Denied{}}, "the login was turned down in the browser"},
      {{LoginError::Expired{}}, "the login expired before it was confirmed: start it again"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text) << c.error.debug();
  EXPECT_EQ(LoginError::http("boom").chain(), "talking to the web app: boom");
  EXPECT_EQ(LoginError{LoginError::Denied{}}.chain(), "the login was turned down in the browser");
  EXPECT_EQ((LoginError{LoginError::Status{"https://w", 404, "a\"b"}}.debug()),
            "Status { web: \"https://w\", status: 404, message: \"a\\\"b\" }");
}

// libcurl and what it brings load with the first request, on the thread
// that sends it, not at start or with the client.
TEST(WebClient, LibcurlOpensWithTheFirstRequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
  EXPECT_EXIT(
      {
        if (loaded("libcurl.so")) std::_Exit(2);
        auto client = WebClient::create("http://127.0.0.1:9");
        if (!client || loaded("libcurl.so")) std::_Exit(3);
        (void)client->send(client->request("GET", "/", "u", "p"));
        std::_Exit(loaded("libcurl.so") ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WebClient, CheckResponseTable) {
  auto client = *WebClient::create("https://velk.example//");
  const std::string html = "<html>" + std::string(4994, 'x');
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {500, R"({"error":"boom"})", "https://velk.example answered 500 Internal Server Error: boom"},
      {404, html, "https://velk.example answered 404 Not Found: " + html.substr(0, 200)},
      {400, R"({"error":{"code":1}})", R"(https://velk.example answered 400 Bad Request: {"error":{"code":1}})"},
      {409, R"({"message":"no"})", R"(https://velk.example answered 409 Conflict: {"message":"no"})"},
      {403, "", "https://velk.example answered 403 Forbidden: "},
      {599, "x", "https://velk.example answered 599 <unknown status code>: x"},
      // 200 characters are scalar values; a broken byte reads as U+FFFD.
      {502, std::string(199, 'a') + "\xc3\xa4\xff", "https://velk.example answered 502 Bad Gateway: " +
                                                        std::string(199, 'a') + "\xc3\xa4"},
      {503, "\xff", "https://velk.example answered 503 Service Unavailable: \xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    auto r = check_response({c.status, c.body}, client);
    ASSERT_FALSE(r) << c.status;
    EXPECT_EQ(r.error().text(), c.text);
  }
  auto ok = check_response({204, "untouched \xff"}, client);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body, "untouched \xff");
}

TEST(WebClient, AddressChecks) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://velk.example/api", true},  {"HTTPS://velk.example/", true},  {"http://127.0.0.1:9/x", true},
      {"http://127.8.9.1/x", true},        {"http://[::1]:80/", true},       {"http://localhost:1/", true},
      {"http://velk.example/", false},     {"http://128.0.0.1/", false},     {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},       {"scp://localhost/x", false},     {"/api/me", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = check_web_url(c.url);
    EXPECT_EQ(r.has_value(), c.allowed) << c.url;
    if (!r) {
      EXPECT_EQ(r.error().text(), "talking to the web app");
      EXPECT_FALSE(is_transient(r.error()));
    }
  }
  EXPECT_EQ(http_cause(check_web_url("http://velk.example/").error()), "only https, or http to this machine");
}

TEST(IntegrationWebClient, TrailingSlashesUserAgentAndBasicAuth) {
  WebFixture f;
  f.web.set_default_reply({401});
  for (const char* tail : {"", "/", "///"}) {
    auto client = f.client(f.web.base_url() + tail);
    EXPECT_EQ(client.base(), f.web.base_url());
    ASSERT_TRUE(get_me(client, "alice", ""));
  }
  auto one = f.client();
  ASSERT_TRUE(get_me(one, "alice", "p\xc3\xa4ss w"));
  ASSERT_TRUE(get_me(one, "alice", "p\xc3\xa4ss w"));
  auto reqs = f.web.requests();
  ASSERT_EQ(reqs.size(), 5u);
  for (const auto& r : reqs) {
    EXPECT_EQ(r.target, "/api/me");
    EXPECT_EQ(r.header("User-Agent"), "velk/0.1.23");
  }
  EXPECT_EQ(reqs[0].header("Authorization"), "Basic YWxpY2U6");
  EXPECT_EQ(reqs[3].header("Authorization"), "Basic YWxpY2U6cMOkc3Mgdw==");
  // One pool per client: its second request reuses the connection.
  EXPECT_EQ(f.web.connections(), 4u);
}

TEST(IntegrationWebClient, ConcurrentRequestsReuseConnections) {
  WebFixture f;
  f.web.set_default_reply({200, R"({"email":"a@b","orgs":[]})"});
  const auto client = f.client();
  constexpr int THREADS = 16, EACH = 25;
  std::atomic<int> failed = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < THREADS; ++t) {
      // Clones share the pool as the jobs' copies do.
      threads.emplace_back([&failed, copy = client] {
        for (int i = 0; i < EACH; ++i)
          if (!get_me(copy, "alice", "pw")) ++failed;
      });
    }
  }
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(f.web.requests().size(), std::size_t{THREADS * EACH});
  // At most one connection per concurrent request.
  EXPECT_LE(f.web.connections(), std::size_t{THREADS});
  // A request after them takes one of the idle handles and its connection.
  const std::size_t before = f.web.connections();
  ASSERT_TRUE(get_me(client, "alice", "pw"));
  EXPECT_EQ(f.web.connections(), before);
}

TEST(IntegrationWebClient, TransientOrNot) {
  WebFixture f;
  auto client = f.client();
  for (std::uint16_t status : {502, 503, 504, 500, 429}) {
    f.web.script({{status, R"({"error":"e"})"}});
    auto me = get_me(client, "a", "b");
    ASSERT_FALSE(me);
    EXPECT_EQ(is_transient(me.error()), status >= 502) << status;
  }
  // A body that is not JSON.
  f.web.script({{200, "<html>"}});
  auto bad = get_me(client, "a", "b");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "talking to the web app");
  EXPECT_FALSE(is_transient(bad.error()));

  // A closed port.
  int port;
  {
    HttpServer closed;
    port = closed.port();
  }
  auto refused = get_me(*WebClient::create("http://127.0.0.1:" + std::to_string(port)), "a", "b");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is_transient(refused.error())) << refused.error().chain();

  // Slower than the time-out.
  auto opts = f.options();
  opts.timeout = 200ms;
  f.web.script({{200, "{}", {}, 2s}});
  auto slow = get_me(*WebClient::create(f.web.base_url(), opts), "a", "b");
  ASSERT_FALSE(slow);
  EXPECT_TRUE(is_transient(slow.error())) << slow.error().chain();
}

TEST(IntegrationWebClient, CertificateOfAnotherCaIsRefused) {
  WebFixture f;
  WebClientOptions opts{.ca_pem = TestCa::generate().ca_cert_pem};
  auto me = get_me(*WebClient::create(f.web.base_url(), opts), "a", "b");
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error().text(), "talking to the web app");
  EXPECT_TRUE(f.web.requests().empty());
  // Nor against the system's roots, and trying again would not help.
  auto system = get_me(*WebClient::create(f.web.base_url()), "a", "b");
  ASSERT_FALSE(system);
  EXPECT_FALSE(is_transient(system.error())) << system.error().chain();
}

TEST(IntegrationWebClient, RedirectsDropCredentialsAndStayOnHttps) {
  WebFixture f;
  auto client = f.client();
  f.web.script({{302, "", {{"Location", f.other_url("/elsewhere")}}}});
  f.other.set_default_reply({401});
  ASSERT_TRUE(get_me(client, "alice", "secret"));
  auto at_other = f.other.requests();
  ASSERT_EQ(at_other.size(), 1u);
  EXPECT_EQ(at_other[0].target, "/elsewhere");
  EXPECT_EQ(at_other[0].header("Authorization"), std::nullopt);

  f.web.script({{302, "", {{"Location", "file:///etc/passwd"}}}});
  auto to_file = get_me(client, "alice", "secret");
  ASSERT_FALSE(to_file);
  EXPECT_FALSE(is_transient(to_file.error()));

  f.web.set_handler([](const HttpRequest&) { return HttpReply{302, "", {{"Location", "/again"}}}; });
  auto loop = get_me(client, "alice", "secret");
  ASSERT_FALSE(loop);
  EXPECT_FALSE(is_transient(loop.error()));
  EXPECT_EQ(f.web.requests().size(), 2u + 11u);
}

TEST(IntegrationWebClient, RepliesOverTheCapFail) {
  WebFixture f;
  f.web.script({{200, std::string(JSON_REPLY_CAP + 1, ' ')}, {500, std::string(1 << 20, 'x')}});
  auto big = get_me(f.client(), "a", "b");
  ASSERT_FALSE(big);
  EXPECT_EQ(http_cause(big.error()), "the reply is larger than 4194304 bytes");
  EXPECT_FALSE(is_transient(big.error()));
  // A refused answer is read in part only, and still gives its status.
  auto refused = get_me(f.client(), "a", "b");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), f.web.base_url() + " answered 500 Internal Server Error: " + std::string(200, 'x'));
}

TEST(IntegrationWebClient, EmptyWebAddressFailsEveryCall) {
  ::setenv("VODA_RER", "", 1);
  EXPECT_EQ(web_base_url(), "");
  auto me = get_me(*WebClient::create(web_base_url()), "a", "b");
  ::unsetenv("VODA_RER");
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error().text(), "talking to the web app");
  EXPECT_TRUE(web_base_url().starts_with("https://"));
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

TEST(IntegrationWebClient, BodyOverTheCapMetWhileReading) {
  // A plain loopback server that streams a chunked body with no length.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread server([listener] {
    int c = ::accept(listener, nullptr, nullptr);
    char buf[4096];
    (void)::read(c, buf, sizeof buf);
    std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    for (std::size_t sent = 0; sent <= JSON_REPLY_CAP; sent += 0x10000)
      if (::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
    ::close(c);
  });
  auto client = *WebClient::create("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  auto me = get_me(client, "a", "b");
  server.join();
  ::close(listener);
  ASSERT_FALSE(me);
  EXPECT_EQ(http_cause(me.error()), "the reply is larger than 4194304 bytes");
  EXPECT_FALSE(is_transient(me.error()));
}
