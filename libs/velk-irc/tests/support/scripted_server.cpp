/*
 * Plays the server side of IRC on loopback TCP, so that a client can be tested against chosen
 * behaviour. At the lower level a peer buffers bytes and hands out lines within a deadline, and
 * the test writes the dialogue itself. Above it, ScriptedIrcd runs a thread that serves one
 * connection at a time: serve() registers the client, then alternates between sending queued lines
 * and answering received ones through handle(). Histories, channels and markers outlive a
 * connection and are shared with the test's threads under mutex_. Breaches of the protocol are
 * collected by fault() for the test to look at.
 */
#include "support/scripted_server.hpp"

#include <poll.h>

#include <asio/write.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "velk/irc/line.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/time.hpp"

namespace velk::irc::testing {
namespace {

// Also true when the other side hung up, so that the following read can report it. A negative
// timeout would make poll wait without end, which is why the loops below return before they pass
// one on.
bool wait_readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

ScriptedPeer::ScriptedPeer(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

// Adds one chunk to buffer_. False means either a timeout or the end of the connection; only eof_
// tells them apart, and once it is set no further read is tried.
bool ScriptedPeer::fill(std::chrono::milliseconds timeout) {
  if (eof_ || !wait_readable(socket_.native_handle(), timeout)) return false;
  char chunk[16384];
  std::error_code ec;
  std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
  if (ec || n == 0) {
    eof_ = true;
    return false;
  }
  buffer_.append(chunk, n);
  return true;
}

// Takes the next line off buffer_ without its line end. Lines already buffered are returned even
// after the connection has ended, and an incomplete line stays in the buffer for the next call.
std::optional<std::string> ScriptedPeer::read_line(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::size_t lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      if (line.ends_with('\r')) line.pop_back();
      return line;
    }
    // Computed again on every round, so a client that sends in small pieces can't stretch the wait
    // beyond the timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() < 0 || !fill(left)) return std::nullopt;
  }
}

// Lines that come before the match are dropped and can't be read again. One deadline covers the
// whole search, not each line.
std::optional<std::string> ScriptedPeer::read_until(std::string_view prefix, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() < 0) return std::nullopt;
    auto line = read_line(left);
    if (!line) return std::nullopt;
    if (line->starts_with(prefix)) return line;
  }
}

// Nothing is consumed: what arrives stays in buffer_ for read_line(). A connection that closes
// without sending more gives false, as a timeout does.
bool ScriptedPeer::receives_anything(std::chrono::milliseconds timeout) {
  if (!buffer_.empty()) return true;
  return fill(timeout);
}

// Throws away what still arrives, since the end of the connection shows only after the pending
// data has been read.
bool ScriptedPeer::wait_closed(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!eof_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    // A failed fill() with eof_ set is the awaited end, so only a failure without it counts as a
    // timeout.
    if (!fill(left) && !eof_) return false;
    buffer_.clear();
  }
  return true;
}

void ScriptedPeer::send(std::string_view raw) {
  std::error_code ec;
  // With ec passed in, a client that has already gone doesn't make the write throw.
  asio::write(socket_, asio::buffer(raw), ec);
}

void ScriptedPeer::send_line(std::string_view text) {
  std::string raw(text);
  raw += "\r\n";
  send(raw);
}

void ScriptedPeer::close() {
  std::error_code ec;
  socket_.close(ec);
}

// Waits for USER, offers the capabilities, acknowledges every request in full and sends the
// welcome after CAP END. Returns the lines read on the way, from which serve() works out what was
// acknowledged. With empty caps the negotiation is skipped. If the client falls silent,
// read_line() gives up and the welcome is sent all the same.
std::vector<std::string> ScriptedPeer::register_client(std::string_view nick, std::string_view caps) {
  std::vector<std::string> seen;
  while (auto line = read_line()) {
    seen.push_back(*line);
    if (line->starts_with("USER ")) break;
  }
  if (!caps.empty()) {
    send_line(std::string(":srv CAP * LS :") + std::string(caps));
    while (auto line = read_line()) {
      seen.push_back(*line);
      if (line->starts_with("CAP REQ ")) {
        // Skips the 8 characters of "CAP REQ ". The colon is optional when one name is requested,
        // so it is removed here and added again in the answer.
        std::string list = line->substr(8);
        if (list.starts_with(':')) list.erase(0, 1);
        send_line(":srv CAP * ACK :" + list);
      }
      if (*line == "CAP END") break;
    }
  }
  send_line(std::string(":srv 001 ") + std::string(nick) + " :Welcome");
  return seen;
}

ScriptedServer::ScriptedServer()
    : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

std::uint16_t ScriptedServer::port() const { return acceptor_.local_endpoint().port(); }

// A listening socket polls readable when a connection is pending, so the blocking accept below
// doesn't hang. The peer's socket uses io_, so the peer must be destroyed before this server.
std::unique_ptr<ScriptedPeer> ScriptedServer::accept(std::chrono::milliseconds timeout) {
  if (!wait_readable(acceptor_.native_handle(), timeout)) return nullptr;
  asio::ip::tcp::socket socket(io_);
  std::error_code ec;
  acceptor_.accept(socket, ec);
  if (ec) return nullptr;
  return std::make_unique<ScriptedPeer>(std::move(socket));
}

// Port 0 lets the system choose. The listener closes on return, so the number is not reserved for
// the caller.
std::uint16_t free_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

}  // namespace velk::irc::testing

// ---- ScriptedIrcd -----------------------------------------------------------

namespace velk::irc::testing {
namespace {

constexpr std::int64_t kHistoryEpoch = 1'771'545'600;  // 2026-02-20T00:00:00Z
constexpr std::size_t kPageMax = 100;
constexpr std::string_view kConcat = "draft/multiline-concat";

std::string lower(std::string_view s) { return to_ascii_lowercase(s); }

std::string_view nick_of(std::string_view source) { return source.substr(0, source.find('!')); }

// A missing parameter reads as empty, so the handlers can look at optional ones without checking
// the size first.
std::string param(const std::vector<std::string>& params, std::size_t i) {
  return i < params.size() ? params[i] : std::string();
}

bool has_tag(const Line& line, std::string_view key) {
  return std::ranges::any_of(line.tags, [&](const LineTag& t) { return t.key == key; });
}

// from_chars leaves n alone when it fails, so a missing or malformed limit means 100. "20" gives
// 20 and "500" is cut to 100.
std::size_t parse_limit(std::string_view text) {
  std::size_t n = kPageMax;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return std::min(n, kPageMax);
}

std::string now_text() { return proto::format_rfc3339_millis(std::chrono::system_clock::now()); }

}  // namespace

// Counts from a fixed day, so stored lines have the same times in every run: history_time(90) is
// 00:01:30 on that day.
std::string history_time(std::int64_t seconds) {
  return proto::format_rfc3339_millis(proto::UtcTime::from_unix(kHistoryEpoch + seconds));
}

ScriptedIrcd::ScriptedIrcd(Options options) : options_(std::move(options)) {
  // Started in the body, not in the initializer list, so that all the members run() uses are
  // constructed before the thread touches them.
  thread_ = std::thread([this] { run(); });
}

ScriptedIrcd::~ScriptedIrcd() {
  // The thread looks at stop_ between its short waits in accept() and read_line(). During a
  // registration it looks only after register_client() has returned, so the join can take longer
  // then.
  stop_ = true;
  thread_.join();
}

// The multiline limits offered here are the ones batch_line() holds the client to.
std::string ScriptedIrcd::caps() const {
  return "message-tags server-time batch account-tag away-notify extended-join setname draft/chathistory "
         "draft/event-playback draft/read-marker draft/metadata-2 draft/message-redaction "
         "draft/multiline=max-bytes=" +
         std::to_string(options_.max_bytes) + ",max-lines=" + std::to_string(options_.max_lines) +
         (options_.echo ? " echo-message" : "");
}

std::string ScriptedIrcd::me() const { return options_.nick + "!" + options_.nick + "@velk.test"; }

// Takes no lock, because handle() and serve() call it with mutex_ already held.
void ScriptedIrcd::fault(std::string text) { faults_.push_back(std::move(text)); }

// A second client that connects during serve() waits in the listener's queue until the first has
// gone.
void ScriptedIrcd::run() {
  while (!stop_) {
    auto peer = server_.accept(50ms);
    if (!peer) continue;
    serve(*peer);
  }
}

void ScriptedIrcd::serve(ScriptedPeer& peer) {
  // New for each connection: acknowledged capabilities and an open batch end with it, while
  // histories and channels carry over to a reconnect.
  Session session;
  for (const std::string& line : peer.register_client(options_.nick, caps())) {
    if (!line.starts_with("CAP REQ ")) continue;
    std::string list = line.substr(8);
    if (list.starts_with(':')) list.erase(0, 1);
    // Splits at spaces and skips empty names: "batch echo-message" puts "batch" and "echo-message"
    // into acked. register_client() accepted each request whole, so requested and acknowledged are
    // the same.
    for (std::size_t at = 0; at < list.size();) {
      std::size_t end = std::min(list.find(' ', at), list.size());
      if (end > at) session.acked.insert(list.substr(at, end - at));
      at = end + 1;
    }
  }
  {
    std::lock_guard lock(mutex_);
    // Counted after the welcome has been sent, so a test that sees the number rise knows that
    // registration is over.
    ++connections_;
    // Metadata subscriptions belong to a connection; a client that reconnects has to subscribe
    // again.
    subscribed_.clear();
  }
  while (!stop_ && !peer.closed()) {
    std::vector<std::string> out;
    {
      std::lock_guard lock(mutex_);
      // Taken out under the lock but sent after it is released, so a slow write doesn't block a
      // test that calls send() or reads the state.
      out.swap(outbox_);
    }
    for (const std::string& l : out) peer.send_line(l);
    auto line = peer.read_line(20ms);
    if (!line) continue;
    // What was queued before the line goes out before its answers.
    std::vector<std::string> answers;
    {
      std::lock_guard lock(mutex_);
      answers.swap(outbox_);
      for (std::string& l : handle(session, *line)) answers.push_back(std::move(l));
    }
    for (const std::string& l : answers) peer.send_line(l);
    // The ERROR answer has been sent by now. Returning to run() destroys the peer, which closes
    // the socket.
    if (line->starts_with("QUIT")) break;
  }
  std::lock_guard lock(mutex_);
  if (session.batch) fault("batch " + session.batch->ref + " cut short by the end of the connection");
}

// Returns the answers to one line and sends nothing itself; serve() holds mutex_ during the call.
// Wrong framing or batching by the client is recorded as a fault, while a request that a server
// may refuse gets a FAIL or numeric reply. Unknown commands are recorded and get no answer.
std::vector<std::string> ScriptedIrcd::handle(Session& session, std::string_view raw) {
  // read_line() has already removed the CR of the line end, so one found here is inside the line.
  if (raw.find('\r') != std::string_view::npos) fault("a CR inside: " + std::string(raw));
  if (raw.find('\0') != std::string_view::npos) fault("a NUL inside a line");
  std::optional<Line> parsed = parse_line(raw);
  if (!parsed) {
    fault("not a line: " + std::string(raw));
    return {};
  }
  const Line& line = *parsed;
  const std::vector<std::string>& p = line.params;
  // Returns before the line is recorded, so PONGs don't show up in received().
  if (line.command == "PONG") return {};
  received_.emplace_back(raw);
  if (line.command == "PING") return {":srv PONG srv :" + param(p, 0)};

  const auto batch_tag = line.tag("batch");
  // A BATCH line is left to batch_line() even when it carries a batch tag itself.
  if (batch_tag && line.command != "BATCH") {
    if (!session.batch || *batch_tag != session.batch->ref) {
      fault("a line for a batch that is not open: " + std::string(raw));
      return {};
    }
    if (line.command != "PRIVMSG") {
      fault(line.command + " inside a multiline batch");
      return {};
    }
    Batch& b = *session.batch;
    const std::string text = param(p, 1);
    const bool concat = has_tag(line, kConcat);
    // These faults don't discard the piece. It is still stored below, so the batch can be closed
    // and its other faults are found too.
    if (param(p, 0) != b.target) fault("a piece of batch " + b.ref + " to another target: " + param(p, 0));
    if (concat && b.pieces.empty()) fault("a concat tag on the first piece of batch " + b.ref);
    if (concat && text.empty()) fault("a concat tag on an empty piece of batch " + b.ref);
    // The limit of 512 bytes less CR LF applies without the tags. For "@batch=1 PRIVMSG #a :hi"
    // the 9 bytes up to and including the first space come off the 23, which leaves 14.
    std::size_t body = raw.size();
    if (raw.starts_with('@')) body -= std::min(raw.size(), raw.find(' ') + 1);
    if (body > 510) fault("a piece of batch " + b.ref + " longer than an IRC line");
    b.pieces.emplace_back(text, concat);
    return {};
  }

  if (line.command == "BATCH") return batch_line(session, p);
  if (line.command == "CHATHISTORY") return chathistory(p);
  if (line.command == "PRIVMSG") return privmsg(session, p);
  if (line.command == "MARKREAD") {
    const std::string target = param(p, 0);
    // The lookup creates an empty entry for a target without a marker.
    std::string& stored = read_markers_[lower(target)];
    if (p.size() >= 2 && p[1].starts_with("timestamp=")) {
      const std::string time = p[1].substr(10);
      if (!proto::parse_rfc3339(time)) return {":srv FAIL MARKREAD INVALID_PARAMS " + target + " :bad timestamp"};
      // A marker only moves forward. With 10:05 stored, a request for 10:00 changes nothing and is
      // answered with 10:05, which tells the client the marker in force.
      if (stored.empty() || *proto::parse_rfc3339(stored) < *proto::parse_rfc3339(time)) stored = time;
    }
    if (stored.empty()) {
      // Removes the entry that the lookup made, so that read_marker() still reports none. The
      // reference stored is invalid from here on.
      read_markers_.erase(lower(target));
      return {":srv MARKREAD " + target + " *"};
    }
    return {":srv MARKREAD " + target + " timestamp=" + stored};
  }
  if (line.command == "METADATA") {
    std::vector<std::string> out;
    if (param(p, 0) == "*" && param(p, 1) == "SUB") {
      std::string keys;
      for (std::size_t i = 2; i < p.size(); ++i) {
        // Keys add up over several SUB commands, and the loop below sends the present values for
        // all of them, not just the new ones.
        subscribed_.insert(p[i]);
        keys += (keys.empty() ? "" : " ") + p[i];
      }
      out.push_back(":srv 770 " + options_.nick + " :" + keys);
      for (const auto& [at, value] : metadata_)
        if (subscribed_.contains(at.second))
          out.push_back(":srv 761 " + options_.nick + " " + at.first + " " + at.second + " * :" + value);
    } else if (param(p, 1) == "GET") {
      // One reply for each key asked for: 761 with the value, or 766 when it isn't set.
      for (std::size_t i = 2; i < p.size(); ++i) {
        auto it = metadata_.find({p[0], p[i]});
        out.push_back(it == metadata_.end()
                          ? ":srv 766 " + options_.nick + " " + p[0] + " " + p[i] + " :key not set"
                          : ":srv 761 " + options_.nick + " " + p[0] + " " + p[i] + " * :" + it->second);
      }
    }
    return out;
  }
  if (line.command == "REDACT") {
    const std::string target = param(p, 0), msgid = param(p, 1);
    auto h = histories_.find(lower(target));
    std::vector<StoredLine>* lines = h == histories_.end() ? nullptr : &h->second.second;
    // Without a history the iterator stays a placeholder; the test for a null lines comes first,
    // so it is never compared.
    auto it = lines ? std::ranges::find(*lines, msgid, &StoredLine::msgid) : std::vector<StoredLine>::iterator{};
    if (!lines || it == lines->end())
      return {":srv FAIL REDACT UNKNOWN_MSGID " + target + " " + msgid + " :This message does not exist"};
    // Only lines sent under the client's own nick can be deleted; those added for others are
    // refused.
    if (lower(nick_of(it->source)) != lower(options_.nick))
      return {":srv FAIL REDACT REDACT_FORBIDDEN " + target + " " + msgid +
              " :You are not authorised to delete this message"};
    // Deleted from the history itself, so a later CHATHISTORY no longer returns the message.
    lines->erase(it);
    std::string echo = ":" + me() + " REDACT " + target + " " + msgid;
    if (p.size() >= 3) echo += " :" + p[2];
    return {echo};
  }
  if (line.command == "JOIN") {
    std::vector<std::string> out;
    const std::string list = param(p, 0);
    // Goes through the comma-separated list; empty names, as in "#a,,#b", are skipped.
    for (std::size_t at = 0; at <= list.size();) {
      std::size_t end = std::min(list.find(',', at), list.size());
      const std::string channel = list.substr(at, end - at);
      at = end + 1;
      if (channel.empty()) continue;
      // A channel nobody has set up is created by this JOIN and makes the client its operator. One
      // that a test prepared with add_history() or set_members() already exists, so the client
      // joins it without operator rights.
      const bool fresh = !histories_.contains(lower(channel)) && !modes_.contains(lower(channel)) &&
                         !members_.contains(lower(channel));
      if (fresh) {
        operators_.insert(lower(channel));
        // The empty entry marks the channel as existing, so another JOIN doesn't count as the
        // first.
        modes_[lower(channel)];
      }
      const bool op = operators_.contains(lower(channel));
      // With extended-join the account and real name follow the channel, both equal to the nick:
      // "JOIN #a ana :ana".
      out.push_back(":" + me() + " JOIN " + channel +
                    (session.acked.contains("extended-join") ? " " + options_.nick + " :" + options_.nick : ""));
      std::string names = (op ? "@" : "") + options_.nick;
      for (const std::string& m : members_[lower(channel)]) names += " " + m;
      out.push_back(":srv 353 " + options_.nick + " = " + channel + " :" + names);
      out.push_back(":srv 366 " + options_.nick + " " + channel + " :End of /NAMES list.");
    }
    return out;
  }
  if (line.command == "MODE" && p.size() >= 2) {
    if (!operators_.contains(lower(p[0])))
      return {":srv 482 " + options_.nick + " " + p[0] + " :You're not a channel operator"};
    // Kept for modes(), in order of arrival. MODE without a mode string doesn't get here and stays
    // unanswered.
    modes_[lower(p[0])].push_back(p[1]);
    return {":" + me() + " MODE " + p[0] + " " + p[1]};
  }
  if (line.command == "INVITE" && p.size() >= 2) {
    if (!operators_.contains(lower(p[1])))
      return {":srv 482 " + options_.nick + " " + p[1] + " :You're not a channel operator"};
    return {":srv 341 " + options_.nick + " " + p[0] + " " + p[1]};
  }
  if (line.command == "WHO") {
    const std::string fields = param(p, 1);
    // What follows the comma is returned in the reply, so the client can match it to its request:
    // "%tna,7" gives "7".
    const std::string token = fields.find(',') == std::string::npos ? "" : fields.substr(fields.find(',') + 1);
    const bool op = operators_.contains(lower(param(p, 0)));
    return {":srv 354 " + options_.nick + " " + token + " " + options_.nick + " H" + (op ? "@" : "") + " " +
                options_.nick + " :" + options_.nick,
            ":srv 315 " + options_.nick + " " + param(p, 0) + " :End of /WHO list."};
  }
  if (line.command == "TIME") return {":srv 391 " + options_.nick + " srv :" + now_text()};
  if (line.command == "LIST")
    return {":srv 321 " + options_.nick + " Channel :Users  Name", ":srv 323 " + options_.nick + " :End of /LIST"};
  if (line.command == "QUIT") return {"ERROR :Closing link"};
  return {};
}

// Opens a batch on "+ref" and, on "-ref", joins its pieces into one message, checks the limits and
// stores it. Other batch types are ignored. Opening one while another is open is a fault, and the
// new one replaces it.
std::vector<std::string> ScriptedIrcd::batch_line(Session& session, const std::vector<std::string>& p) {
  const std::string ref = param(p, 0);
  if (ref.starts_with('+')) {
    if (param(p, 1) != "draft/multiline") return {};
    if (session.batch) fault("batch " + ref.substr(1) + " opened while " + session.batch->ref + " is open");
    if (p.size() < 3) fault("batch " + ref.substr(1) + " without a target");
    session.batch = Batch{ref.substr(1), param(p, 2), {}};
    return {};
  }
  if (!ref.starts_with('-')) return {};
  // A wrong reference leaves the open batch as it is, so its proper end can still arrive.
  if (!session.batch || session.batch->ref != ref.substr(1)) {
    fault("batch " + ref.substr(1) + " closed but not open");
    return {};
  }
  Batch b = std::move(*session.batch);
  session.batch.reset();
  ReceivedBatch got{b.target, {}, b.pieces.size(), 0};
  // A piece starts a new line unless it has the concat tag. "ab", then "c" with the tag, then "d"
  // give "abc\nd", with 3 lines and 4 bytes: tagged pieces count as lines, and the added newlines
  // don't count as bytes.
  for (std::size_t i = 0; i < b.pieces.size(); ++i) {
    if (i > 0 && !b.pieces[i].second) got.text += '\n';
    got.text += b.pieces[i].first;
    got.bytes += b.pieces[i].first.size();
  }
  if (got.lines == 0) fault("batch " + b.ref + " without lines");
  if (got.lines > options_.max_lines) fault("batch " + b.ref + " over max-lines");
  if (got.bytes > options_.max_bytes) fault("batch " + b.ref + " over max-bytes");
  // Recorded and stored even after a fault, so the test can compare the content as well.
  batches_.push_back(got);
  return store_and_echo(session, b.target, got.text, &b.pieces);
}

std::vector<std::string> ScriptedIrcd::privmsg(Session& session, const std::vector<std::string>& p) {
  const std::string target = param(p, 0);
  // Commands to the service are answered by a notice and neither stored in a history nor echoed.
  if (lower(target) == "chanserv") return chanserv_command(param(p, 1));
  return store_and_echo(session, target, param(p, 1), nullptr);
}

// Stores a message of the client and returns its echo. pieces is null for a plain PRIVMSG; for a
// batch it holds the parts as the client split them, and the echo repeats the same split.
std::vector<std::string> ScriptedIrcd::store_and_echo(const Session& session, std::string_view target,
                                                      std::string_view text,
                                                      const std::vector<std::pair<std::string, bool>>* pieces) {
  // counter_ also numbers the batches of chathistory(), so it never gives the same number to two
  // messages.
  StoredLine stored{"s" + std::to_string(++counter_), now_text(), me(), "PRIVMSG", std::string(target),
                    std::string(text), ""};
  auto& h = histories_[lower(target)];
  // The key is lower case; the name as first written is kept beside it for CHATHISTORY TARGETS.
  if (h.first.empty()) h.first = std::string(target);
  h.second.push_back(stored);
  if (!session.acked.contains("echo-message")) return {};
  const std::string tags = "@msgid=" + stored.msgid + ";time=" + stored.time + " :" + me() + " ";
  if (!pieces) return {tags + "PRIVMSG " + std::string(target) + " :" + std::string(text)};
  const std::string ref = "e" + std::to_string(counter_);
  // Only the opening line carries msgid and time, since the pieces together are one message.
  std::vector<std::string> out{tags + "BATCH +" + ref + " draft/multiline " + std::string(target)};
  for (const auto& [piece, concat] : *pieces)
    out.push_back("@batch=" + ref + (concat ? ";" + std::string(kConcat) : "") + " :" + me() + " PRIVMSG " +
                  std::string(target) + " :" + piece);
  out.push_back(":" + me() + " BATCH -" + ref);
  return out;
}

std::vector<std::string> ScriptedIrcd::chanserv_command(std::string_view text) {
  const std::string notice = ":ChanServ!ChanServ@services.velk.test NOTICE " + options_.nick + " :";
  std::vector<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  const std::string verb = words.empty() ? "" : words[0];
  if (verb == "REGISTER" && words.size() == 2) {
    const std::string channel = lower(words[1]);
    // Registering needs operator rights, which come from having created the channel with JOIN, and
    // works once for each channel.
    const bool ok = operators_.contains(channel) && !registered_.contains(channel);
    if (ok) registered_.insert(channel);
    chanserv_.push_back("REGISTER " + words[1] + (ok ? ": ok" : ": refused"));
    return {notice + (ok ? words[1] + " is now registered to " + options_.nick
                         : "You must be a channel operator of " + words[1] + " to register it")};
  }
  if (verb == "AMODE" && words.size() == 4) {
    // Depends on an earlier successful REGISTER. Refused commands are logged too, so a test can
    // see a wrong order in chanserv().
    const bool ok = registered_.contains(lower(words[1]));
    chanserv_.push_back("AMODE " + words[1] + " " + words[2] + " " + words[3] + (ok ? ": ok" : ": refused"));
    return {notice + (ok ? words[3] + " will get " + words[2] + " on " + words[1]
                         : words[1] + " is not registered")};
  }
  chanserv_.push_back(std::string(text) + ": unknown");
  return {notice + "Unknown command"};
}

std::vector<std::string> ScriptedIrcd::chathistory(const std::vector<std::string>& p) {
  const std::string sub = param(p, 0);
  const std::string ref = "h" + std::to_string(++counter_);
  std::vector<std::string> out;
  if (sub == "TARGETS") {
    std::string from = param(p, 1), to = param(p, 2);
    if (!from.starts_with("timestamp=") || !to.starts_with("timestamp="))
      return {":srv FAIL CHATHISTORY INVALID_PARAMS TARGETS :timestamps expected"};
    auto a = proto::parse_rfc3339(from.substr(10)), b = proto::parse_rfc3339(to.substr(10));
    if (!a || !b) return {":srv FAIL CHATHISTORY INVALID_PARAMS TARGETS :bad timestamp"};
    // The two ends may come in either order.
    if (*b < *a) std::swap(a, b);
    std::vector<std::pair<proto::UtcTime, std::string>> targets;
    for (const auto& [key, h] : histories_) {
      // A history can be empty once its messages have been redacted, and back() needs at least one
      // line.
      if (h.second.empty()) continue;
      auto latest = proto::parse_rfc3339(h.second.back().time);
      if (latest && *a <= *latest && *latest <= *b) targets.emplace_back(*latest, h.first);
    }
    // Sorted by the time of the last line, then by name, so a limit keeps those whose last line is
    // oldest.
    std::ranges::sort(targets);
    if (targets.size() > parse_limit(param(p, 3))) targets.resize(parse_limit(param(p, 3)));
    out.push_back(":srv BATCH +" + ref + " draft/chathistory-targets");
    for (const auto& [time, name] : targets)
      out.push_back("@batch=" + ref + " :srv CHATHISTORY TARGETS " + name + " " + proto::format_rfc3339_millis(time));
    out.push_back(":srv BATCH -" + ref);
    return out;
  }
  if (sub != "LATEST" && sub != "BEFORE" && sub != "AFTER")
    return {":srv FAIL CHATHISTORY INVALID_PARAMS " + sub + " :unknown subcommand"};
  const std::string target = param(p, 1), selector = param(p, 2);
  const std::size_t limit = parse_limit(param(p, 3));
  // Lets lines refer to an empty list for an unknown target. Creating an entry in histories_
  // instead would make a later JOIN treat the channel as existing.
  static const std::vector<StoredLine> none;
  auto h = histories_.find(lower(target));
  const std::vector<StoredLine>& lines = h == histories_.end() ? none : h->second.second;
  // The position of the selector: the index of its msgid, or the first line
  // at or after its time; none for "*" or an unknown msgid.
  std::optional<std::size_t> at;
  bool exact = false;
  if (selector.starts_with("msgid=")) {
    auto it = std::ranges::find(lines, selector.substr(6), &StoredLine::msgid);
    // exact marks a position found by msgid, so that the line named by the client is left out of
    // what follows it.
    if (it != lines.end()) at = static_cast<std::size_t>(it - lines.begin()), exact = true;
  } else if (selector.starts_with("timestamp=")) {
    auto t = proto::parse_rfc3339(selector.substr(10));
    if (!t) return {":srv FAIL CHATHISTORY INVALID_PARAMS " + sub + " :bad timestamp"};
    auto it = std::ranges::find_if(lines, [&](const StoredLine& l) { return !(*proto::parse_rfc3339(l.time) < *t); });
    at = static_cast<std::size_t>(it - lines.begin());
  } else if (selector != "*" || sub != "LATEST") {
    return {":srv FAIL CHATHISTORY INVALID_PARAMS " + sub + " :bad selector"};
  }
  // Stays an empty range when the msgid is unknown; the client then gets a batch without lines,
  // not an error.
  std::size_t begin = 0, end = 0;
  // With 250 lines and a limit of 100, LATEST * gives indexes 150 to 249. After a msgid at index
  // 200 it gives 201 to 249, after one at 20 again 150 to 249. BEFORE index 30 gives 0 to 29, and
  // AFTER a msgid at 30 gives 31 to 130.
  if (sub == "LATEST") {
    if (selector == "*") {
      begin = lines.size() > limit ? lines.size() - limit : 0, end = lines.size();
    } else if (at) {
      const std::size_t after = *at + (exact ? 1 : 0);
      end = lines.size();
      begin = std::max(after, end > limit ? end - limit : 0);
    }
  } else if (sub == "BEFORE" && at) {
    end = *at;
    begin = end > limit ? end - limit : 0;
  } else if (sub == "AFTER" && at) {
    begin = *at + (exact ? 1 : 0);
    end = std::min(lines.size(), begin + limit);
  }
  out.push_back(":srv BATCH +" + ref + " chathistory " + target);
  for (std::size_t i = begin; i < end; ++i) {
    const StoredLine& l = lines[i];
    std::string tags = "@batch=" + ref + ";time=" + l.time + ";msgid=" + l.msgid;
    if (!l.tags.empty()) tags += ";" + l.tags;
    if (l.command == "TAGMSG") {
      out.push_back(tags + " :" + l.source + " TAGMSG " + l.target);
      continue;
    }
    if (l.text.find('\n') == std::string::npos) {
      out.push_back(tags + " :" + l.source + " " + l.command + " " + l.target + " :" + l.text);
      continue;
    }
    // A text with newlines goes out as a batch inside the history batch. The index keeps its
    // reference distinct from others in the same answer, as in "h5m3".
    const std::string inner = ref + "m" + std::to_string(i);
    out.push_back(tags + " :" + l.source + " BATCH +" + inner + " draft/multiline " + l.target);
    // Runs up to and including the size, so a newline at the end yields a last empty piece: "a\n"
    // is sent as "a" and "".
    for (std::size_t at = 0; at <= l.text.size();) {
      std::size_t lf = std::min(l.text.find('\n', at), l.text.size());
      out.push_back("@batch=" + inner + " :" + l.source + " PRIVMSG " + l.target + " :" + l.text.substr(at, lf - at));
      at = lf + 1;
    }
    // Opening and closing lines carry the outer reference, the pieces only the inner one.
    out.push_back("@batch=" + ref + " :" + l.source + " BATCH -" + inner);
  }
  out.push_back(":srv BATCH -" + ref);
  return out;
}

// Lines must be added oldest first and with a valid RFC 3339 time: chathistory() takes the last
// one as the latest, searches from the front and dereferences the parsed time unchecked.
void ScriptedIrcd::add_history(std::string_view conversation, StoredLine line) {
  std::lock_guard lock(mutex_);
  auto& h = histories_[lower(conversation)];
  if (h.first.empty()) h.first = std::string(conversation);
  h.second.push_back(std::move(line));
}

// Adds numbered messages one second apart. Prefix "m", count 3 and first_second 0 give the msgids
// m0001 to m0003 at seconds 0, 1 and 2, the first with the text "m message 0001".
void ScriptedIrcd::fill_history(std::string_view conversation, std::string_view source, std::string_view target,
                                std::size_t count, std::int64_t first_second, std::string_view prefix) {
  for (std::size_t i = 1; i <= count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%04zu", i);
    add_history(conversation, StoredLine{std::string(prefix) + number,
                                         history_time(first_second + static_cast<std::int64_t>(i) - 1),
                                         std::string(source), "PRIVMSG", std::string(target),
                                         std::string(prefix) + " message " + number, ""});
  }
}

// Returns a copy, since the server thread may change the list as soon as the lock is released.
std::vector<StoredLine> ScriptedIrcd::history(std::string_view conversation) const {
  std::lock_guard lock(mutex_);
  auto h = histories_.find(lower(conversation));
  return h == histories_.end() ? std::vector<StoredLine>{} : h->second.second;
}

// The client's own nick doesn't belong in the list: JOIN puts it in front of these names. Names
// are sent as given, so a prefix such as "@" can be part of them.
void ScriptedIrcd::set_members(std::string_view channel, std::vector<std::string> members) {
  std::lock_guard lock(mutex_);
  members_[lower(channel)] = std::move(members);
}

// Stored unchecked; time must be valid RFC 3339, because the next MARKREAD with a timestamp parses
// it and dereferences the result. The client is not told of the change.
void ScriptedIrcd::set_read_marker(std::string_view target, std::string_view time) {
  std::lock_guard lock(mutex_);
  read_markers_[lower(target)] = std::string(time);
}

std::optional<std::string> ScriptedIrcd::read_marker(std::string_view target) const {
  std::lock_guard lock(mutex_);
  auto it = read_markers_.find(lower(target));
  return it == read_markers_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void ScriptedIrcd::set_metadata(std::string_view target, std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  // The target is kept as written, unlike in the histories, and METADATA GET finds it only in the
  // same spelling.
  metadata_[{std::string(target), std::string(key)}] = std::string(value);
  if (subscribed_.contains(std::string(key)))
    outbox_.push_back(":srv METADATA " + std::string(target) + " " + std::string(key) + " * :" + std::string(value));
}

// Queues a line without its line end; serve() sends it on its next round. With no client connected
// it waits for the next one to register.
void ScriptedIrcd::send(std::string_view raw) {
  std::lock_guard lock(mutex_);
  outbox_.emplace_back(raw);
}

std::vector<std::string> ScriptedIrcd::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> ScriptedIrcd::received(std::string_view command) const {
  std::vector<std::string> out;
  // Works on the copy that received() returns, so lines can be moved out of it and parsing happens
  // without the lock.
  for (std::string& l : received()) {
    auto parsed = parse_line(l);
    if (parsed && parsed->command == command) out.push_back(std::move(l));
  }
  return out;
}

std::vector<std::string> ScriptedIrcd::faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

// Holds only batches the client has closed; one still open or cut off is not here.
std::vector<ReceivedBatch> ScriptedIrcd::batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

std::vector<std::string> ScriptedIrcd::chanserv() const {
  std::lock_guard lock(mutex_);
  return chanserv_;
}

std::vector<std::string> ScriptedIrcd::modes(std::string_view channel) const {
  std::lock_guard lock(mutex_);
  auto it = modes_.find(lower(channel));
  return it == modes_.end() ? std::vector<std::string>{} : it->second;
}

std::size_t ScriptedIrcd::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

}  // namespace velk::irc::testing
