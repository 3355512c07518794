/*
 * Runs the usage client against a local scripted server and checks both ends: the status or error
 * that post_json returns, and the requests the server recorded. The tests cover the request's
 * form, redirects, certificate checks, refused addresses and the timeout. Each has its own server,
 * so the counts start from zero.
 */
#include <gtest/gtest.h>

#include "support/http_server.hpp"
#include "support/temp_dir.hpp"
#include "velk/core/telemetry/http.hpp"

using namespace std::chrono_literals;
using velk::core::UsageHttpOptions;
using velk::core::usage_http_client;
using namespace velk::core::testing;

TEST(IntegrationUsageHttp, PostsJsonWithTheFixedHeaders) {
  HttpServer server;
  server.set_default_reply({204});
  auto client = usage_http_client();
  ASSERT_TRUE(client);
  auto status = client->post_json(server.base_url() + "/batch/", R"({"a":1})");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 204);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/batch/");
  EXPECT_EQ(reqs[0].header("User-Agent"), "velk/0.1.23");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  // The client must send the body at once, without asking for a 100-continue answer first.
  EXPECT_EQ(reqs[0].header("Expect"), std::nullopt);
  EXPECT_EQ(reqs[0].body, R"({"a":1})");
}

TEST(IntegrationUsageHttp, RedirectsAreNotFollowed) {
  HttpServer server;
  server.script({{302, "", {{"Location", "/elsewhere"}}}});
  auto client = usage_http_client();
  auto status = client->post_json(server.base_url() + "/batch/", "{}");
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 302);
  // Following the redirect would have left a second request here, and its default reply of 200 in
  // place of the 302.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(IntegrationUsageHttp, TlsVerifiesAgainstTheGivenCaOnly) {
  velk::testing::TempDir dir;
  TestCa ca = TestCa::generate();
  ca.write_ca_file(dir / "ca.pem");
  HttpServer server({.tls = ca});
  ASSERT_EQ(server.base_url().substr(0, 8), "https://");

  auto trusting = usage_http_client({.ca_file = dir / "ca.pem"});
  auto ok = trusting->post_json(server.base_url() + "/batch/", "{}");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, 200);

  auto plain = usage_http_client();
  auto refused = plain->post_json(server.base_url() + "/batch/", "{}");
  ASSERT_FALSE(refused);
  // Still the one request from the trusting client: the other gave up during the TLS handshake,
  // before it sent any HTTP.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(IntegrationUsageHttp, PlainHttpOnlyToLoopback) {
  HttpServer server;
  auto client = usage_http_client();
  for (const char* url : {"http://example.invalid/batch/", "http://10.0.0.1/batch/", "ftp://127.0.0.1/x",
                          "not an address"}) {
    auto r = client->post_json(url, "{}");
    EXPECT_FALSE(r) << url;
  }
  EXPECT_EQ(client->post_json("http://example.invalid/batch/", "{}").error(),
            "plain HTTP is refused except to a loopback host");
  EXPECT_EQ(server.connections(), 0u);
  // These addresses are only checked, not posted to, so nothing has to listen on port 1.
  for (const char* url : {"http://127.0.0.1:1/", "http://[::1]:1/", "http://localhost:1/", "https://h/"})
    EXPECT_TRUE(velk::core::check_usage_url(url)) << url;
}

TEST(IntegrationUsageHttp, ServerThatNeverAnswersTimesOut) {
  HttpServer server({.mode = ConnectionMode::NeverAnswer});
  // The server keeps the connection open, so the client's own timeout has to end the call. The 5
  // seconds allowed below leave room for a slow machine.
  auto client = usage_http_client({.timeout = 200ms});
  auto start = std::chrono::steady_clock::now();
  auto r = client->post_json(server.base_url() + "/batch/", "{}");
  ASSERT_FALSE(r);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}
