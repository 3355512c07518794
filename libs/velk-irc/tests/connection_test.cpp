/*
 * Runs the client against a scripted server on the loopback address and checks both ends of the
 * conversation. In most tests the session starts an attempt, the test thread accepts it and plays
 * the server's side of registration, and adopt then takes over the connected client. The order
 * matters: attempt.get() blocks until registration has ended, so the server's lines have to be
 * sent before it. LogCapture is created before the traffic whose log lines a test looks for.
 */
#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>

#include "support/client_session.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_server.hpp"
#include "velk/irc/client.hpp"

namespace velk::irc {
namespace {

using namespace testing;
using asio::ip::tcp;

tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::make_address("127.0.0.1"), port}; }

// Connects `session` to `server`, registering with `caps` offered.
std::unique_ptr<ScriptedPeer> connect_scripted(ClientSession& session, ScriptedServer& server, Config config,
                                               std::string_view caps = "", std::string_view welcome = "") {
  // Started first and collected last, because the attempt can finish only after this thread has
  // answered as the server.
  auto attempt = session.start(std::move(config));
  auto peer = server.accept();
  // Callers test the returned pointer before using it, so a missing connection fails the test
  // instead of crashing it.
  if (!peer) return nullptr;
  peer->register_client("ana", caps);
  if (!welcome.empty()) peer->send(welcome);
  EXPECT_TRUE(session.adopt(attempt.get()));
  return peer;
}

TEST(IntegrationConnect, ReachesTheSecondAddressAfterARefusal) {
  ScriptedServer server;
  ClientSession session;
  // Nothing listens on the first port, so connecting there is refused and the client has to go on
  // to the second address.
  ConnectOptions options{.resolve = fixed_resolver({loopback(free_port()), loopback(server.port())})};
  auto attempt = session.start(plain_config(server.port()), options);
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  // The server welcomes the client under another nick than the one it asked for; further down the
  // client must have taken over "ana_x".
  auto seen = peer->register_client("ana_x", "batch draft/chathistory echo-message");
  EXPECT_EQ(seen.at(0), "CAP LS 302");
  EXPECT_EQ(seen.at(1), "NICK ana");
  ASSERT_TRUE(session.adopt(attempt.get()));
  EXPECT_EQ(*session.client().nick, "ana_x");
  EXPECT_TRUE(session.client().has_cap("batch"));
  // Capability names are compared with their case.
  EXPECT_FALSE(session.client().has_cap("BATCH"));
  auto summary = session.client().summary();
  EXPECT_TRUE(summary.history);
  EXPECT_FALSE(summary.echo);  // not requested by the base list
  EXPECT_EQ(session.close_reason(), std::nullopt);
}

TEST(IntegrationConnect, ReportsResolutionAndRegistrationFailures) {
  ClientSession session;
  // An empty address list fails before anything is dialled, so the port number plays no part.
  auto none = session.connect(plain_config(1), {.resolve = fixed_resolver({})});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().full_text(), "connection failed: could not resolve to any address");

  auto refused = session.connect(plain_config(free_port()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), "connection failed: Connection refused");

  ScriptedServer server;
  // Longer than the longest line the client takes, which the reader reports as too long.
  const std::string over_long(9000, 'x');
  struct Case {
    std::string_view answer;  // empty: close
    std::string_view error;
  };
  for (const Case& c : {Case{"", "server closed the connection: before registering"},
                        Case{"ERROR :Closing link\r\n", "server closed the connection: Closing link"},
                        Case{over_long, "unreadable line from the server"},
                        Case{":srv 464 * :Password incorrect\r\n", "server refused the server password"}}) {
    auto attempt = session.start(plain_config(server.port()));
    auto peer = server.accept();
    ASSERT_TRUE(peer);
    // Waiting for USER makes sure the client has sent its opening lines and is now listening for
    // the answer.
    ASSERT_TRUE(peer->read_until("USER "));
    // An empty answer stands for a server that hangs up in the middle of registration.
    if (c.answer.empty())
      peer->close();
    else
      peer->send(std::string(c.answer) + (c.answer.ends_with('\n') ? "" : "\n"));
    auto result = attempt.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), c.error);
  }
}

TEST(IntegrationConnect, RegistrationLinesStayWithTheConnection) {
  ScriptedServer server;
  ClientSession session;
  auto attempt = session.start(plain_config(server.port()));
  auto peer = server.accept();
  ASSERT_TRUE(peer->read_until("USER "));
  // A blank line and a NOTICE must not disturb registration, and a PING has to be answered even
  // before 001.
  peer->send("      \r\n:srv NOTICE * :Looking up your hostname\r\nPING :tok en\r\n");
  EXPECT_EQ(peer->read_line(), "PONG :tok en");
  // Sent in one go, so the lines after 001 may already be in the client's buffer when registration
  // ends. They must still reach receive instead of being lost with the registration step.
  peer->send(":srv 001 ana :Welcome\r\n:srv 002 ana :Your host\r\n:srv 005 ana X=1 :are supported\r\n\xff\xfe bad\r\n");
  ASSERT_TRUE(session.adopt(attempt.get()));
  auto first = session.receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->command, "002");  // the NOTICE and the PING never reach the owner
  EXPECT_EQ(session.receive()->command, "005");
  // Each of the two bad bytes becomes one U+FFFD, and the result is read as the command.
  EXPECT_EQ(session.receive()->command, "\xEF\xBF\xBD\xEF\xBF\xBD");  // invalid UTF-8 replaced, not fatal
}

// A PING whose answer can't be written: during registration it ends the
// attempt, later it is skipped and the connection goes on.
TEST(IntegrationConnect, PongThatFailsValidation) {
  ScriptedServer server;
  {
    ClientSession session;
    auto attempt = session.start(plain_config(server.port()));
    auto peer = server.accept();
    ASSERT_TRUE(peer->read_until("USER "));
    // A lone carriage return doesn't end a line, so it stays inside the parameter and would be
    // repeated in the PONG, which validation refuses.
    peer->send("PING :a\rb\r\n");
    auto result = attempt.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "line can't be sent: parameters can't contain line breaks or NUL");
    // The refused line must not have been written in part either.
    EXPECT_FALSE(peer->read_until("PONG", 200ms));
  }
  ClientSession session;
  LogCapture log;
  auto peer = connect_scripted(session, server, plain_config(server.port()));
  ASSERT_TRUE(peer);
  // The second PING shows that the connection is still being served: its answer is the first thing
  // the server reads.
  peer->send("PING :a\rb\r\nPING :next\r\n");
  EXPECT_EQ(peer->read_line(), "PONG next");
  EXPECT_TRUE(log.contains("debug skipping a reply that can't be sent: parameters can't contain line breaks or NUL"));
  EXPECT_EQ(session.close_reason(), std::nullopt);
}

TEST(IntegrationConnect, InvalidUtf8DuringRegistrationIsReplaced) {
  ScriptedServer server;
  ClientSession session;
  LogCapture log;
  auto attempt = session.start(plain_config(server.port()));
  auto peer = server.accept();
  ASSERT_TRUE(peer->read_until("USER "));
  // \xe9 opens a three-byte sequence that is never completed. The line is repaired and
  // registration carries on to 001.
  peer->send(":srv NOTICE * :caf\xe9\r\n:srv 001 ana :Welcome\r\n");
  ASSERT_TRUE(session.adopt(attempt.get()));
  EXPECT_TRUE(log.contains("debug replaced invalid UTF-8 in a line from the server"));
}

TEST(IntegrationConnect, LineLengthsAndTheLastLine) {
  ScriptedServer server;
  ClientSession session;
  LogCapture log;
  auto peer = connect_scripted(session, server, plain_config(server.port()));
  ASSERT_TRUE(peer);
  // The text before the letters is 15 bytes long, so the lines have exactly 8703 and 8704 bytes,
  // the longest that passes and the shortest that is skipped.
  std::string fits = ":s NOTICE ana :" + std::string(8703 - 15, 'a');
  std::string over = ":s NOTICE ana :" + std::string(8704 - 15, 'b');
  ASSERT_EQ(fits.size(), 8703u);
  // Two over-long lines in a row, with both kinds of line end, check that skipping stops at the
  // right line feed. The final PRIVMSG has none on purpose.
  peer->send(fits + "\n" + over + "\n" + over + "\r\n:s NOTICE ana :after\nPRIVMSG ana :no line feed");
  auto a = session.receive();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->params.at(1).size(), 8703u - 15);
  auto b = session.receive();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->params.at(1), "after");
  // Closing turns the unfinished line into the last one: it is delivered first, and the end is
  // reported after it.
  peer->close();
  auto c = session.receive();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->params.at(1), "no line feed");
  EXPECT_TRUE(session.ends());
  EXPECT_EQ(session.wait_close_reason(), "the server closed the connection");
  EXPECT_TRUE(log.contains("debug skipping a line: max line length exceeded"));
}

TEST(IntegrationConnect, BackPressureAtTheInboundQueue) {
  ScriptedServer server;
  ClientSession session;
  auto peer = connect_scripted(session, server, plain_config(server.port()));
  ASSERT_TRUE(peer);
  std::string burst;
  // More lines than the inbound queue holds while nobody receives. The client then stops reading,
  // so the PING behind them stays unanswered.
  for (int i = 0; i < 1030; ++i) burst += ":s NOTICE ana :" + std::to_string(i) + "\r\n";
  burst += "PING :held\r\n";
  peer->send(burst);
  EXPECT_FALSE(peer->read_line(300ms)) << "a PING was answered while the queue was full";
  // Receiving makes room and lets the client read on. The numbers show that no line was lost or
  // reordered while it was stalled.
  for (int i = 0; i < 1030; ++i) {
    auto line = session.receive();
    ASSERT_TRUE(line) << i;
    ASSERT_EQ(line->params.at(1), std::to_string(i));
  }
  EXPECT_EQ(peer->read_line(), "PONG held");
}

TEST(IntegrationConnect, SendChecksLinesAndQuits) {
  ScriptedServer server;
  ClientSession session;
  auto peer = connect_scripted(session, server, plain_config(server.port()));
  ASSERT_TRUE(peer);
  // Validation refuses the space in the command, so nothing reaches the server.
  auto bad = session.send(Line::make("PRIV MSG", "#a", "x"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "line can't be sent: command must be one word");
  Line tagged = Line::make("TAGMSG", "#a");
  tagged.tags.push_back({"+a b", "x"});
  EXPECT_EQ(session.send(tagged).error().display(), "line can't be sent: tag keys must be one word without '=' or ';'");

  // "PRIVMSG #a " takes 11 bytes, so this line has 510 in all, which with CR LF makes the 512 of
  // an IRC line. The next one is a byte longer.
  Line fits = Line::make("PRIVMSG", "#a", std::string(510 - 11, 'x'));
  Line longer = Line::make("PRIVMSG", "#a", std::string(510 - 10, 'x'));
  Line many_tags = Line::make("TAGMSG", "#a");
  // Tags are measured apart from the rest of the line: "@+big=" and the space behind the value are
  // 7 bytes, which brings this to 4094. One more "v" makes it 4095 and too long.
  many_tags.tags.push_back({"+big", std::string(4094 - 7, 'v')});
  EXPECT_TRUE(session.send(fits));
  EXPECT_EQ(session.send(longer).error(), IrcError(IrcError::TooLong{511}));
  EXPECT_TRUE(session.send(many_tags));
  many_tags.tags.back().value->push_back('v');
  EXPECT_EQ(session.send(many_tags).error(), IrcError(IrcError::TooLong{4095}));

  EXPECT_TRUE(session.quit("two words"));
  // An empty reason is still sent as a parameter, which has to be written as a lone colon.
  EXPECT_TRUE(session.quit(""));
  // Reading back in order also shows that the refused lines in between were not sent.
  EXPECT_EQ(peer->read_line(), fits.to_text());
  EXPECT_TRUE(peer->read_line()->starts_with("@+big="));
  EXPECT_EQ(peer->read_line(), "QUIT :two words");
  EXPECT_EQ(peer->read_line(), "QUIT :");
}

TEST(IntegrationConnect, AFailedWriteMeansNotConnected) {
  ScriptedServer server;
  ClientSession session;
  LogCapture log;
  auto peer = connect_scripted(session, server, plain_config(server.port()));
  ASSERT_TRUE(peer);
  peer->close();
  auto until = std::chrono::steady_clock::now() + 5s;
  // Starts out as success, and the loop goes on while sending still works. The first writes after
  // the peer has closed can succeed, since the failure shows up later, so the test retries for up
  // to five seconds.
  std::expected<void, IrcError> sent;
  while (std::chrono::steady_clock::now() < until && (sent = session.send(Line::make("PRIVMSG", "#a", "x"))))
    std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().display(), "not connected");
  EXPECT_TRUE(log.contains("debug writing failed, stopping: connection failed"));
}

TEST(IntegrationConnect, CancellingAnAttemptClosesItsSocket) {
  ScriptedServer server;
  ClientSession session;
  asio::cancellation_signal cancel;
  // Spawned directly instead of through session.start, so that a cancellation slot can be bound to
  // the attempt.
  auto attempt = asio::co_spawn(session.thread().io(), connect_irc(plain_config(server.port())),
                                asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
  auto peer = server.accept();
  // Makes the cancellation arrive during registration, when the socket is already open.
  ASSERT_TRUE(peer->read_until("USER "));
  // A cancellation signal isn't thread-safe, so it is emitted on the thread that runs the attempt.
  session.thread().call([&] { cancel.emit(asio::cancellation_type::terminal); });
  auto result = attempt.get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<IrcError::Connect>());
  // The server sees the close, which shows that the cancelled attempt didn't leave its socket
  // open.
  EXPECT_TRUE(peer->wait_closed());
}

TEST(IntegrationConnect, ABadTlsNameFailsBeforeAnyTlsByte) {
  ScriptedServer server;
  ClientSession session;
  Config config = Config::make("bad_name!.example", server.port(), "ana");
  // The fixed resolver lets a name that couldn't be looked up get as far as a TCP connection, so
  // that the TLS step is the one that refuses it.
  auto attempt = session.start(config, {.resolve = fixed_resolver({loopback(server.port())})});
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  auto result = attempt.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "TLS failed: bad_name!.example is neither a DNS name nor an IP address");
  // The name is checked before the handshake, so not even its first message goes out.
  EXPECT_FALSE(peer->receives_anything(200ms));
}

TEST(TlsNames, DnsNameRule) {
  // Underscores, one trailing dot and labels of digits alone are allowed. "1.2.3.4.5" has five
  // parts and so isn't an IPv4 address.
  for (std::string_view ok : {"localhost", "irc.example.org", "irc.example.org.", "a_b.c-d.e", "1.2.3.4.5",
                              "x"})
    EXPECT_TRUE(is_dns_name(ok)) << ok;
  // One more than the 63 bytes a DNS label may have.
  std::string long_label(64, 'a');
  std::string long_name;
  for (int i = 0; i < 4; ++i) long_name += std::string(63, 'a') + ".";  // 256 bytes
  // Covers empty names and labels, a hyphen at either end of a label, a space, a letter outside
  // ASCII, a doubled trailing dot and a slash.
  for (std::string_view bad : {"", ".", "a..b", "-a.b", "a-.b", "a b", "ä.b", "a.b..", "a/b"})
    EXPECT_FALSE(is_dns_name(bad)) << bad;
  EXPECT_FALSE(is_dns_name(long_label));
  EXPECT_FALSE(is_dns_name(long_name));
}

TEST(IntegrationConnect, SecretsStayOutOfTheLogs) {
  ScriptedServer server;
  ClientSession session;
  LogCapture log;
  Config config = plain_config(server.port());
  // The secrets in this test all contain "hunter2", so one search over the captured lines at the
  // end finds a leak of any of them.
  config.server_password = "server-hunter2";
  config.sasl = SaslCredentials{"ana", "sasl-hunter2"};
  auto attempt = session.start(config);
  auto peer = server.accept();
  ASSERT_TRUE(peer->read_until("USER "));
  peer->send(":srv CAP * LS :sasl batch\r\n");
  // The base capabilities come first and "sasl" is added last, whatever order the server offered
  // them in.
  EXPECT_EQ(peer->read_line(), "CAP REQ :batch sasl");
  peer->send(":srv CAP * ACK :batch sasl\r\n");
  EXPECT_EQ(peer->read_line(), "AUTHENTICATE PLAIN");
  peer->send("AUTHENTICATE +\r\n");
  EXPECT_TRUE(peer->read_line()->starts_with("AUTHENTICATE "));
  peer->send(":srv 903 ana :SASL authentication successful\r\n");
  EXPECT_EQ(peer->read_line(), "CAP END");
  peer->send(":srv 001 ana :Welcome\r\n");
  ASSERT_TRUE(session.adopt(attempt.get()));

  // A password can also travel in a message to a service, so the log has to mask the text of such
  // messages in both directions.
  ASSERT_TRUE(session.send(Line::make("PRIVMSG", "NickServ", "IDENTIFY nick-hunter2")));
  EXPECT_EQ(peer->read_line(), "PRIVMSG NickServ :IDENTIFY nick-hunter2");
  peer->send("@time=x :ana!u@h PRIVMSG NickServ :IDENTIFY nick-hunter2\r\n:srv NOTICE ana :done\r\n");
  // Both lines are received before the log is searched, so their entries have been written by
  // then.
  ASSERT_TRUE(session.receive());
  ASSERT_TRUE(session.receive());
  EXPECT_TRUE(log.contains("trace >> PASS …"));
  EXPECT_TRUE(log.contains("trace >> AUTHENTICATE …"));
  EXPECT_TRUE(log.contains("trace >> PRIVMSG NickServ …"));
  EXPECT_TRUE(log.contains("trace << @time=x :ana!u@h PRIVMSG NickServ …"));
  // An ordinary line is still logged in full, which shows that the masking is limited to lines
  // that may carry secrets.
  EXPECT_TRUE(log.contains("trace << :srv NOTICE ana done"));
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_EQ(line.find("YW5h"), std::string::npos) << line;  // base64 of the SASL payload
  }
}

}  // namespace
}  // namespace velk::irc
