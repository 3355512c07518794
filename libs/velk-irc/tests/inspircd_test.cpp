/*
 * Connects the client to an InspIRCd server that each test starts for itself through the Inspircd
 * fixture. server_config() turns the fixture's ports into a Config, a ClientSession connects with
 * it, and the test then looks at the client, the lines received or the log. Server, log and
 * sessions are locals of a test, so no test depends on another, and a session is destroyed before
 * the server declared ahead of it.
 */
#include <gtest/gtest.h>

#include "support/client_session.hpp"
#include "support/inspircd.hpp"
#include "support/log_capture.hpp"

namespace velk::irc {
namespace {

using namespace testing;

// Adds the capabilities from requested_caps() to the config, which the has_cap checks rely on. The
// default nick is the same for each caller, so two clients on one server collide unless a test
// passes another.
Config server_config(std::string host, std::uint16_t port, bool tls, std::string nick = "ana") {
  Config c = Config::make(std::move(host), port, std::move(nick));
  c.tls = tls;
  for (auto& cap : requested_caps()) c.caps.push_back(cap);
  return c;
}

TEST(IntegrationInspircd, RegistersOverPlainTcpAndTls) {
  Inspircd server;
  // Both rounds use one server and the nick "ana", so the first session has to quit and end before
  // the second connects, or the second would become "ana_".
  for (bool tls : {false, true}) {
    ClientSession session;
    ConnectOptions options{.test_roots = server.cert_file()};
    auto connected =
        session.connect(server_config("localhost", tls ? server.tls_port() : server.port(), tls), options);
    ASSERT_TRUE(connected) << connected.error().full_text();
    IrcClient& client = session.client();
    EXPECT_EQ(*client.nick, "ana");
    for (std::string_view cap : {"batch", "message-tags", "server-time", "echo-message", "setname"})
      EXPECT_TRUE(client.has_cap(cap)) << cap;
    auto summary = client.summary();
    EXPECT_TRUE(summary.echo);
    EXPECT_FALSE(summary.history);  // no chat history module
    EXPECT_EQ(summary.multiline, std::nullopt);
    // The connection works: a message to oneself comes back.
    ASSERT_TRUE(session.send(Line::make("PRIVMSG", "ana", "hello there")));
    std::optional<Line> echoed;
    // Lines that arrive ahead of the message are skipped. If receive() runs dry first, echoed
    // stays empty and the ASSERT below stops the test before it is dereferenced.
    while (auto line = session.receive()) {
      if (line->command == "PRIVMSG") {
        echoed = line;
        break;
      }
    }
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->params.at(1), "hello there");
    EXPECT_TRUE(echoed->tag("time"));
    ASSERT_TRUE(session.quit("bye now"));
    EXPECT_TRUE(session.ends());
  }
}

TEST(IntegrationInspircd, ASecondClientWithTheSameNickGetsAnUnderscore) {
  Inspircd server;
  ClientSession first, second;
  ASSERT_TRUE(first.connect(server_config("127.0.0.1", server.port(), false)));
  ASSERT_TRUE(second.connect(server_config("127.0.0.1", server.port(), false)));
  EXPECT_EQ(*second.client().nick, "ana_");
}

TEST(IntegrationInspircd, KeepalivePingsAreAnswered) {
  Inspircd server;
  LogCapture log;
  ClientSession session;
  Config config = server_config("127.0.0.1", server.port(), false);
  // 600 ms leave room for several rounds of 100 ms, and two are enough to pass, so a slow machine
  // doesn't fail the test. The 5 s window can't run out during the sleep, so the open connection
  // alone proves nothing and the PONGs are counted too.
  config.keepalive = 100ms;
  config.answer_within = 5s;
  ASSERT_TRUE(session.connect(config));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(session.close_reason(), std::nullopt);
  std::size_t pings = 0, pongs = 0;
  for (const auto& l : log.lines()) {
    pings += l == "trace >> PING velk";
    // Matched by both ends because message tags such as the server time may stand before the
    // source.
    pongs += l.starts_with("trace << ") && l.ends_with(":irc.test PONG irc.test velk");
  }
  EXPECT_GE(pings, 2u);
  EXPECT_GE(pongs, 2u);
}

TEST(IntegrationInspircd, TlsChecksTheCertificate) {
  Inspircd server;
  ClientSession session;
  ConnectOptions test_roots{.test_roots = server.cert_file()};
  for (std::string host : {"localhost", "127.0.0.1"})
    EXPECT_TRUE(session.connect(server_config(host, server.tls_port(), true, "ana" + std::to_string(host.size())),
                                test_roots))
        << host;
  session.reset();

  // The system's roots don't know the throw-away certificate.
  auto untrusted = session.connect(server_config("localhost", server.tls_port(), true));
  ASSERT_FALSE(untrusted);
  // display() holds the short text, while the cause from the TLS layer shows up in full_text().
  EXPECT_EQ(untrusted.error().display(), "connection failed");
  EXPECT_NE(untrusted.error().full_text().find("certificate verify failed"), std::string::npos)
      << untrusted.error().full_text();

  // A trusted certificate for other names.
  ConnectOptions elsewhere{.resolve = fixed_resolver({{asio::ip::make_address("127.0.0.1"), server.tls_port()}}),
                           .test_roots = server.cert_file()};
  // The resolver leads this name to the local server and the root is trusted, which leaves the
  // name mismatch as the reason to refuse.
  auto other = session.connect(server_config("irc.other.test", server.tls_port(), true), elsewhere);
  ASSERT_FALSE(other);
  EXPECT_NE(other.error().full_text().find("certificate verify failed"), std::string::npos)
      << other.error().full_text();
}

TEST(IntegrationInspircd, FixtureStopsTheServerCleanlyAndCleansUp) {
  // Declared outside the block because the path is checked after the fixture's destructor has run.
  std::filesystem::path dir;
  {
    Inspircd server;
    dir = server.dir();
    EXPECT_TRUE(std::filesystem::exists(dir / "inspircd.conf"));
    ClientSession session;
    ASSERT_TRUE(session.connect(server_config("127.0.0.1", server.tls_port(), true),
                                {.test_roots = server.cert_file()}));
    EXPECT_EQ(server.stop(), "");  // its own shutdown, with a client on TLS
    // The client never quits here, so the end it sees comes from the server's shutdown.
    EXPECT_TRUE(session.ends());
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace velk::irc
