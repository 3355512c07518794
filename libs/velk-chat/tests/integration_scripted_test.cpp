// The chat model against the scripted server, over real sockets: history
// paging, read markers, metadata, redaction, multiline batches and group
// setup, as only a scripted peer can play them.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "integration_client.hpp"
#include "support/scripted_server.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"

namespace velk::chat {
namespace {

using irc::testing::history_time;
using irc::testing::ScriptedIrcd;
using namespace std::chrono_literals;
using testing::Client;

bool sign_in(Client& client, const ScriptedIrcd& server) {
  return client.connect(server.port(), "ana", std::nullopt, true);
}

// Quits, then signs in again with the same model.
bool reconnect(Client& client, const ScriptedIrcd& server) {
  client.chat.go_offline("connection lost");
  (void)client.session.quit("bye");
  if (!client.session.ends()) return false;
  client.session.reset();
  return sign_in(client, server);
}

// The CHATHISTORY requests for one target, without TARGETS.
std::vector<std::string> history_requests(const ScriptedIrcd& server, std::string_view target) {
  std::vector<std::string> out;
  for (std::string& l : server.received("CHATHISTORY"))
    if (l.find(" " + std::string(target) + " ") != std::string::npos) out.push_back(std::move(l));
  return out;
}

std::vector<std::string> msgids_of(const Conversation& c) {
  std::vector<std::string> out;
  for (const ChatMessage& m : c.messages) out.push_back(m.msgid.value_or("-"));
  return out;
}

std::vector<std::string> numbered(std::string_view prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(fmt::format("{}{:04}", prefix, i));
  return out;
}

bool history_done(const Chat& c, std::string_view target, std::size_t held) {
  const Conversation* conv = c.conversation(target);
  return conv && !c.history_requests.contains(std::string(target)) && c.history_batches.empty() &&
         conv->messages.size() >= held;
}

TEST(IntegrationScriptedHistory, UnanchoredRequestFillsToFortyHeldMessages) {
  // carol's history: out of every ten lines three messages and seven
  // reactions, so a page of 100 holds only 30 messages.
  ScriptedIrcd server;
  for (int i = 1; i <= 250; ++i) {
    const std::string id = fmt::format("c{:04}", i);
    if (i == 250)  // played back as a multiline batch inside the history batch
      server.add_history("carol",
                         {id, history_time(i), "carol!c@h", "PRIVMSG", "ana", "carol " + id + "\nand more", ""});
    else if (i % 10 < 3)
      server.add_history("carol", {id, history_time(i), "carol!c@h", "PRIVMSG", "ana", "carol " + id, ""});
    else
      server.add_history("carol", {id, history_time(i), "carol!c@h", "TAGMSG", "ana", "",
                                   "+draft/react=👍;+draft/reply=c0001"});
  }
  server.set_read_marker("carol", history_time(240));
  server.fill_history("#ops", "dan!d@h", "#ops", 3, 100, "o");
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "carol", 60); }));
  ASSERT_TRUE(ana.sync());

  const auto targets = server.received("CHATHISTORY");
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets[0], "CHATHISTORY TARGETS timestamp=2026-01-30T09:30:00.000Z timestamp=2026-03-01T09:30:00.000Z 50");
  // The first page holds 30 messages, the second brings 60: the fill stops.
  EXPECT_EQ(history_requests(server, "carol"),
            (std::vector<std::string>{"CHATHISTORY LATEST carol * 100", "CHATHISTORY BEFORE carol msgid=c0151 100"}));
  EXPECT_EQ(server.received("MARKREAD"), (std::vector<std::string>{"MARKREAD carol"}));
  // A channel among the targets only dates its activity; it is asked for
  // when joined.
  EXPECT_EQ(history_requests(server, "#ops"), std::vector<std::string>{});
  EXPECT_FALSE(ana.chat.conversation("#ops"));
  EXPECT_EQ(ana.chat.target_activity.at("#ops"), proto::parse_rfc3339(history_time(102)));

  const Conversation& carol = *ana.chat.conversation("carol");
  std::vector<std::string> expected;
  for (int i = 51; i <= 250; ++i)
    if (i % 10 < 3) expected.push_back(fmt::format("c{:04}", i));
  EXPECT_EQ(msgids_of(carol), expected);
  EXPECT_EQ(*carol.messages.front().kind.text(), "carol c0051");
  EXPECT_EQ(*carol.messages.back().kind.text(), "carol c0250\nand more");
  EXPECT_TRUE(carol.messages.back().history);
  // The stored marker came before the pages: c0241, c0242 and c0250 are newer.
  EXPECT_EQ(carol.read_marker, proto::parse_rfc3339(history_time(240)));
  EXPECT_EQ(carol.unread, 3u);
  EXPECT_TRUE(ana.chat.notifications.empty());
}

TEST(IntegrationScriptedHistory, CatchUpStopsAtTwentyPages) {
  ScriptedIrcd server;
  server.fill_history("dave", "dave!d@h", "ana", 10, 0, "d");
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "dave", 10); }));
  EXPECT_EQ(history_requests(server, "dave"), (std::vector<std::string>{"CHATHISTORY LATEST dave * 100"}))
      << "a short page ends the request";

  // While away, 2500 messages came: the catch-up after d0010 pages back
  // 20 times and never further.
  server.fill_history("dave", "dave!d@h", "ana", 2500, 1000, "n");
  ASSERT_TRUE(reconnect(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "dave", 2000); }, 30s));
  ASSERT_TRUE(ana.sync());

  std::vector<std::string> expected{"CHATHISTORY LATEST dave * 100", "CHATHISTORY LATEST dave msgid=d0010 100"};
  for (int first = 2401; first >= 601; first -= 100)
    expected.push_back(fmt::format("CHATHISTORY BEFORE dave msgid=n{:04} 100", first));
  EXPECT_EQ(history_requests(server, "dave"), expected);
  EXPECT_EQ(expected.size(), 21u) << "one first page and twenty after the reconnection";
  // The cap keeps the newest 2000: d0001…d0010 and n0001…n0500 are gone.
  EXPECT_EQ(msgids_of(*ana.chat.conversation("dave")), numbered("n", 501, 2500));
}

TEST(IntegrationScriptedHistory, CatchUpStopsAtTheAnchor) {
  ScriptedIrcd server;
  server.fill_history("eve", "eve!e@h", "ana", 200, 0, "e");
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "eve", 100); }));
  // 100 held without an anchor: no second page.
  EXPECT_EQ(history_requests(server, "eve"), (std::vector<std::string>{"CHATHISTORY LATEST eve * 100"}));

  // 150 new messages: the second page reaches e0200, the anchor.
  server.fill_history("eve", "eve!e@h", "ana", 150, 1000, "n");
  ASSERT_TRUE(reconnect(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "eve", 250); }));
  ASSERT_TRUE(ana.sync());
  EXPECT_EQ(history_requests(server, "eve"),
            (std::vector<std::string>{"CHATHISTORY LATEST eve * 100", "CHATHISTORY LATEST eve msgid=e0200 100",
                                      "CHATHISTORY BEFORE eve msgid=n0051 100"}));
  std::vector<std::string> expected = numbered("e", 101, 200);
  for (std::string& id : numbered("n", 1, 150)) expected.push_back(std::move(id));
  EXPECT_EQ(msgids_of(*ana.chat.conversation("eve")), expected) << "each message once, in order";
}

TEST(IntegrationScriptedHistory, EachChannelOfAGroupCatchesUpFromItsOwnNewest) {
  ScriptedIrcd server;
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  ana.send_all(ana.chat.join({"#eng", "#eng/api"}));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) {
    return c.conversation("#eng") && c.conversation("#eng/api") && c.conversation("#eng/api")->joined &&
           c.history_requests.empty();
  }));
  server.add_history("#eng", {"ENG1", history_time(1), "bob!b@h", "PRIVMSG", "#eng", "eng one", ""});
  server.add_history("#eng/api", {"API1", history_time(2), "bob!b@h", "PRIVMSG", "#eng/api", "api one", ""});
  server.send("@time=" + history_time(1) + ";msgid=ENG1 :bob!b@h PRIVMSG #eng :eng one");
  server.send("@time=" + history_time(2) + ";msgid=API1 :bob!b@h PRIVMSG #eng/api :api one");
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return c.conversation("#eng/api")->messages.size() == 1; }));
  EXPECT_EQ(ana.chat.held_messages("#eng"), 1u);
  EXPECT_EQ(ana.chat.held_messages("#eng/api"), 1u);

  // Missed while offline; the own JOIN after the reconnection asks for what
  // came after #eng's own newest message.
  server.add_history("#eng", {"ENG2", history_time(3), "bob!b@h", "PRIVMSG", "#eng", "eng two", ""});
  ASSERT_TRUE(reconnect(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "#eng", 2); }));
  EXPECT_EQ(history_requests(server, "#eng"),
            (std::vector<std::string>{"CHATHISTORY LATEST #eng * 100", "CHATHISTORY LATEST #eng msgid=ENG1 100"}));
  EXPECT_EQ(msgids_of(*ana.chat.conversation("#eng")), (std::vector<std::string>{"ENG1", "ENG2"}));
}

TEST(IntegrationScripted, ReadMarkersAndMetadata) {
  const std::string signed_in(vendor::SIGNED_IN_KEY);
  ScriptedIrcd server;
  server.set_metadata("bob", "display-name", "Bob Builder");
  server.set_metadata("bob", "avatar", "https://velk.test/bob.png");
  server.set_metadata("bob", signed_in, "1");
  server.set_metadata("bob", "pronouns", "he/him");
  server.fill_history("bob", "bob!b@h", "ana", 5, 0, "b");
  server.set_read_marker("bob", history_time(2));
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "bob", 5) && c.signed_in.contains("bob"); }));

  // The subscription brought the stored values as 761 replies.
  EXPECT_EQ(server.received("METADATA"),
            (std::vector<std::string>{"METADATA * SUB " + signed_in + " display-name avatar"}));
  EXPECT_EQ(ana.chat.display_name("bob"), "Bob Builder");
  ASSERT_TRUE(ana.chat.avatar("bob"));
  EXPECT_EQ(*ana.chat.avatar("bob"), "https://velk.test/bob.png");
  EXPECT_TRUE(ana.chat.signed_in.at("bob"));
  // The new peer's marker was asked before its history: b0004 and b0005 are
  // unread.
  const Conversation& bob = *ana.chat.conversation("bob");
  EXPECT_EQ(bob.read_marker, proto::parse_rfc3339(history_time(2)));
  EXPECT_EQ(bob.unread, 2u);

  // Opening bob reads it to its newest message, and the server keeps that.
  ana.send_all(ana.chat.open("bob"));
  ASSERT_TRUE(ana.sync());
  EXPECT_EQ(server.received("MARKREAD"),
            (std::vector<std::string>{"MARKREAD bob", "MARKREAD bob timestamp=" + history_time(4)}));
  EXPECT_EQ(server.read_marker("bob"), history_time(4));
  EXPECT_EQ(bob.unread, 0u);

  // Another client of the user read further; live metadata changes.
  server.send(":srv MARKREAD bob timestamp=" + history_time(60));
  server.set_metadata("bob", "display-name", "Robert");
  server.set_metadata("bob", signed_in, "0");
  ASSERT_TRUE(ana.sync());
  EXPECT_EQ(bob.read_marker, proto::parse_rfc3339(history_time(60)));
  EXPECT_EQ(ana.chat.display_name("bob"), "Robert");
  EXPECT_FALSE(ana.chat.signed_in.at("bob"));
  EXPECT_TRUE(server.faults().empty());
}

std::vector<std::string> info_texts(const Conversation& c) {
  std::vector<std::string> out;
  for (const ChatMessage& m : c.messages)
    if (auto* info = std::get_if<MessageKind::Info>(&m.kind.value)) out.push_back(info->text);
  return out;
}

TEST(IntegrationScripted, RedactionsByTheAuthorAnOperatorAndNobodyElse) {
  ScriptedIrcd server;
  server.set_members("#dev", {"@carol", "dan", "bob"});
  server.fill_history("#dev", "bob!b@h", "#dev", 5, 0, "d");
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  ana.send_all(ana.chat.join({"#dev"}));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return history_done(c, "#dev", 5); }));
  ana.send_all(ana.chat.send("#dev", "oops", false));
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return c.conversation("#dev")->messages.size() == 6; }));
  const std::string own = *ana.chat.conversation("#dev")->messages.back().msgid;

  // The server applies the user's own redaction and refuses one of bob's.
  ana.send_all(ana.chat.redact("#dev", own, "typo"));
  ana.send_all(ana.chat.redact("#dev", "d0001", std::nullopt));
  // An operator's, a plain member's and the author's own.
  server.send(":carol!c@h REDACT #dev d0002");
  server.send(":dan!d@h REDACT #dev d0003 :not yours");
  server.send(":bob!b@h REDACT #dev d0004");
  // A REDACT to the user does not reach into the channel.
  server.send(":bob!b@h REDACT ana d0005");
  ASSERT_TRUE(ana.sync());
  EXPECT_EQ(server.received("REDACT"), (std::vector<std::string>{"REDACT #dev " + own + " typo", "REDACT #dev d0001"}));
  const Conversation& dev = *ana.chat.conversation("#dev");
  std::vector<std::string> ids;
  for (const ChatMessage& m : dev.messages)
    if (m.msgid) ids.push_back(*m.msgid);
  EXPECT_EQ(ids, (std::vector<std::string>{"d0001", "d0003", "d0005"}));
  EXPECT_EQ(info_texts(dev),
            (std::vector<std::string>{"couldn't trim the message: You are not authorised to delete this message"}));
}

TEST(IntegrationScripted, NewGroupIsSetUpThroughChanServ) {
  ScriptedIrcd server;
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  const auto join = ana.chat.create_group({"bob", "ana", "dana"});
  ASSERT_EQ(join.size(), 1u);
  ASSERT_EQ(join[0].command, "JOIN");
  const std::string group = join[0].params[0];
  ASSERT_TRUE(irc::is_group_name(group));
  ana.send_all(join);
  ASSERT_TRUE(ana.pump_until([&](const Chat& c) {
    const Conversation* g = c.conversation(group);
    return g && g->joined && !c.group_invites.contains(group);
  }));
  ASSERT_TRUE(ana.sync());

  // After the own JOIN: secret and invite-only, registered, then voice and
  // an invitation for each invitee.
  std::vector<std::string> after_join;
  for (const std::string& l : server.received())
    if (l.find(group) != std::string::npos && !l.starts_with("JOIN")) after_join.push_back(l);
  EXPECT_EQ(after_join, (std::vector<std::string>{
                            "MODE " + group + " +si",
                            "PRIVMSG ChanServ :REGISTER " + group,
                            "PRIVMSG ChanServ :AMODE " + group + " +v bob",
                            "INVITE bob " + group,
                            "PRIVMSG ChanServ :AMODE " + group + " +v dana",
                            "INVITE dana " + group,
                            "WHO " + group + " %tnfar,42",
                            "CHATHISTORY LATEST " + group + " * 100",
                        }));
  EXPECT_EQ(server.chanserv(), (std::vector<std::string>{"REGISTER " + group + ": ok",
                                                         "AMODE " + group + " +v bob: ok",
                                                         "AMODE " + group + " +v dana: ok"}));
  EXPECT_EQ(server.modes(group), (std::vector<std::string>{"+si"}));
  EXPECT_EQ(ana.chat.conversations[ana.chat.current].name, group);
  EXPECT_EQ(ana.chat.group_members.at(group), (std::vector<std::string>{"bob", "dana"}));
  EXPECT_TRUE(server.faults().empty());
}

// The batch texts of the model's split, in order.
std::vector<std::string> batch_texts(const Chat& chat, std::string_view text) {
  std::vector<std::string> out;
  for (const OutgoingText& t : chat.message_texts(text, false))
    if (t.kind == OutgoingText::Kind::Batch) out.push_back(t.text);
  return out;
}

// Texts that need normalising, cutting and splitting.
struct Samples {
  std::string controls = "one\r\ntwo\rthree\r\n" + std::string("three") + '\0' + "four";
  // 1102 bytes on one line, then a short one.
  std::string long_line =
      std::string(399, 'a') + "é" + std::string(300, 'b') + " " + std::string(400, 'c') + "\nend";
  std::string many_lines;  // 30 short lines
  std::string paragraphs;  // three of 1800 bytes
};

Samples samples() {
  Samples t;
  for (int i = 1; i <= 30; ++i) t.many_lines += fmt::format("{}line {}", i > 1 ? "\n" : "", i);
  for (int i = 0; i < 3; ++i) t.paragraphs += (i ? "\n\n" : "") + std::string(1800, static_cast<char>('x' + i));
  return t;
}

TEST(IntegrationScriptedMultiline, OutgoingBatchesArriveWholeWithoutCarriageReturns) {
  ScriptedIrcd server;  // max-bytes 4096, max-lines 20
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  ASSERT_TRUE(ana.chat.connection.summary()->multiline);

  const Samples t = samples();
  struct Case {
    std::string sent;
    std::vector<std::string> batches;  // as the server assembles them
  };
  const std::vector<Case> cases = {
      // CR LF, a lone CR and NUL are normalised before the split.
      {t.controls, {"one\ntwo\nthree\nthreefour"}},
      // Pieces cut on a character boundary, joined again by concat tags.
      {t.long_line, {t.long_line}},
      // Over max-lines and over max-bytes: several whole batches.
      {t.many_lines, batch_texts(ana.chat, t.many_lines)},
      {t.paragraphs, batch_texts(ana.chat, t.paragraphs)},
  };
  ASSERT_GE(cases[2].batches.size(), 2u);
  ASSERT_GE(cases[3].batches.size(), 2u);
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    ana.send_all(ana.chat.send("bob", c.sent, false));
    for (const std::string& b : c.batches) expected.push_back(b);
  }
  ASSERT_TRUE(ana.pump_until([&](const Chat& c) {
    const Conversation* bob = c.conversation("bob");
    return bob && bob->messages.size() == expected.size();
  }));

  EXPECT_EQ(server.faults(), std::vector<std::string>{}) << "every batch whole, without CR, within its limits";
  std::vector<std::string> got;
  for (const auto& b : server.batches()) {
    EXPECT_EQ(b.target, "bob");
    EXPECT_LE(b.lines, 20u);
    EXPECT_LE(b.bytes, 4096u);
    got.push_back(b.text);
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(server.batches()[1].lines, 4u) << "399, 400 and 303 bytes, then end";
  // The many lines go out in order, none lost.
  std::string rejoined;
  for (const std::string& b : cases[2].batches) rejoined += (rejoined.empty() ? "" : "\n") + b;
  EXPECT_EQ(rejoined, t.many_lines);
  // The server's echoes come back as one message per batch.
  std::vector<std::string> echoed;
  for (const ChatMessage& m : ana.chat.conversation("bob")->messages) echoed.push_back(*m.kind.text());
  EXPECT_EQ(echoed, expected);
}

// Under tight limits a text goes out as several batches and plain lines;
// every batch still arrives whole, and nothing is lost on the way back.
TEST(IntegrationScriptedMultiline, TightLimitsSplitIntoBatchesAndLines) {
  ScriptedIrcd server({.nick = "ana", .max_bytes = 600, .max_lines = 4, .echo = true});
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  const Samples t = samples();
  std::vector<std::string> all, batched, lines;
  for (const std::string& text : {t.controls, t.long_line, t.many_lines, t.paragraphs}) {
    for (const OutgoingText& o : ana.chat.message_texts(text, false)) {
      all.push_back(o.text);
      (o.kind == OutgoingText::Kind::Batch ? batched : lines).push_back(o.text);
    }
    ana.send_all(ana.chat.send("bob", text, false));
  }
  ASSERT_FALSE(batched.empty());
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(ana.pump_until([&](const Chat& c) {
    const Conversation* bob = c.conversation("bob");
    return bob && bob->messages.size() == all.size();
  }));
  EXPECT_EQ(server.faults(), std::vector<std::string>{});
  std::vector<std::string> got_batches, got_lines;
  for (const auto& b : server.batches()) got_batches.push_back(b.text);
  for (const std::string& raw : server.received("PRIVMSG")) {
    const irc::Line l = testing::line(raw);
    if (!l.tag("batch")) got_lines.push_back(l.params.at(1));
  }
  EXPECT_EQ(got_batches, batched);
  EXPECT_EQ(got_lines, lines);
  std::vector<std::string> echoed;
  for (const ChatMessage& m : ana.chat.conversation("bob")->messages) echoed.push_back(*m.kind.text());
  EXPECT_EQ(echoed, all);
}

TEST(IntegrationScriptedMultiline, IncomingBatchWithConcatPieces) {
  ScriptedIrcd server;
  Client ana;
  ASSERT_TRUE(sign_in(ana, server));
  server.send("@msgid=m1;time=2026-03-01T09:00:00.000Z :bob!b@h BATCH +x draft/multiline ana");
  server.send("@batch=x :bob!b@h PRIVMSG ana :hello");
  server.send("@batch=x;draft/multiline-concat :bob!b@h PRIVMSG ana :\x20 world");
  server.send("@batch=x :bob!b@h PRIVMSG ana :");
  server.send("@batch=x :bob!b@h PRIVMSG ana :end");
  server.send(":bob!b@h BATCH -x");
  ASSERT_TRUE(ana.pump_until([](const Chat& c) { return c.conversation("bob"); }));
  const ChatMessage& m = ana.chat.conversation("bob")->messages.back();
  EXPECT_EQ(*m.kind.text(), "hello  world\n\nend");
  EXPECT_EQ(m.msgid, "m1");
  EXPECT_EQ(m.sender, "bob");
}

// The checks themselves: a batch cut short, a misplaced concat tag, a CR.
TEST(IntegrationScriptedMultiline, TheServerFlagsBrokenBatches) {
  ScriptedIrcd server;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), server.port()});
  // A bare client, reading lines with time-outs.
  irc::testing::ScriptedPeer client(std::move(socket));
  client.send("CAP LS 302\r\nNICK ana\r\nUSER ana 0 * :ana\r\n");
  ASSERT_TRUE(client.read_until(":srv CAP * LS"));
  client.send_line("CAP END");
  ASSERT_TRUE(client.read_until(":srv 001 "));
  client.send("BATCH +a draft/multiline bob\r\n@batch=a;draft/multiline-concat PRIVMSG bob :first\r\n"
              "@batch=a PRIVMSG bob :cr\rinside\r\nBATCH -a\r\n"
              "BATCH +b draft/multiline bob\r\n@batch=b PRIVMSG bob :left open\r\nQUIT\r\n");
  ASSERT_TRUE(client.wait_closed(10s));
  EXPECT_EQ(server.faults(), (std::vector<std::string>{"a concat tag on the first piece of batch a",
                                                       "a CR inside: @batch=a PRIVMSG bob :cr\rinside",
                                                       "batch b cut short by the end of the connection"}));
}

}  // namespace
}  // namespace velk::chat
