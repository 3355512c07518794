#pragma once

// An in-process IRC server on 127.0.0.1 that a test scripts line by line.
// Its calls block (with time-outs) on the test's own thread.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velk::irc::testing {

using namespace std::chrono_literals;

class ScriptedPeer {
 public:
  explicit ScriptedPeer(asio::ip::tcp::socket socket);

  // The next line from the client without its CR LF; none at the end of the
  // stream or after the time-out.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = 5s);
  // Lines until one starts with `prefix` (which is returned); none if it
  // never comes.
  std::optional<std::string> read_until(std::string_view prefix, std::chrono::milliseconds timeout = 5s);
  // Whether any byte arrives within the time.
  bool receives_anything(std::chrono::milliseconds timeout);
  // True once the client has closed its side (end of stream).
  bool wait_closed(std::chrono::milliseconds timeout = 5s);
  // Whether the end of the stream was read.
  [[nodiscard]] bool closed() const { return eof_; }

  void send(std::string_view raw);       // bytes as they are
  void send_line(std::string_view text);  // with CR LF
  void close();

  // Reads the opening lines up to USER, answers CAP LS with `caps`, ACKs any
  // REQ, waits for CAP END when capabilities were offered, then welcomes
  // `nick`. Gives every line read.
  std::vector<std::string> register_client(std::string_view nick = "ana", std::string_view caps = "");

 private:
  bool fill(std::chrono::milliseconds timeout);

  asio::ip::tcp::socket socket_;
  std::string buffer_;
  bool eof_ = false;
};

class ScriptedServer {
 public:
  ScriptedServer();
  [[nodiscard]] std::uint16_t port() const;
  // The next connection; none after the time-out.
  std::unique_ptr<ScriptedPeer> accept(std::chrono::milliseconds timeout = 5s);

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
};

// One line a ScriptedIrcd keeps in a conversation's history.
struct StoredLine {
  std::string msgid;
  std::string time;    // RFC 3339 in UTC with milliseconds
  std::string source;  // nick!user@host
  std::string command = "PRIVMSG";  // PRIVMSG, NOTICE or TAGMSG
  std::string target;  // the line's first parameter
  std::string text;    // unused for TAGMSG
  std::string tags;    // further tags as written, "+draft/react=x;+draft/reply=m1"
};

// The time `seconds` after 2026-02-20T00:00:00Z, as history lines carry it.
std::string history_time(std::int64_t seconds);

// A draft/multiline batch as the server received it, whole.
struct ReceivedBatch {
  std::string target;
  std::string text;  // the pieces joined as the receiver joins them
  std::size_t lines = 0;
  std::size_t bytes = 0;
};

// A server that answers by itself on a thread of its own: registration,
// CHATHISTORY LATEST/BEFORE/TARGETS from stored histories, MARKREAD,
// METADATA subscriptions, REDACT, draft/multiline batches (checked as they
// arrive), JOIN/MODE/WHO/INVITE/TIME and a ChanServ that registers channels and
// keeps automatic modes. It accepts one connection after another; what it
// stores outlives a connection.
class ScriptedIrcd {
 public:
  struct Options {
    std::string nick = "ana";
    std::uint64_t max_bytes = 4096;
    std::uint64_t max_lines = 20;
    bool echo = true;  // offer echo-message
  };
  explicit ScriptedIrcd(Options options);
  ScriptedIrcd() : ScriptedIrcd(Options{}) {}
  ~ScriptedIrcd();
  ScriptedIrcd(const ScriptedIrcd&) = delete;
  ScriptedIrcd& operator=(const ScriptedIrcd&) = delete;

  [[nodiscard]] std::uint16_t port() const { return server_.port(); }
  // The capabilities offered in CAP LS.
  [[nodiscard]] std::string caps() const;

  // Appends to the history of a channel or of the direct conversation with
  // a peer (named by the peer's nick), oldest first.
  void add_history(std::string_view conversation, StoredLine line);
  // `count` PRIVMSGs from `source` to `target`, one second apart from
  // `first_second`, with the msgids `prefix` and a four-digit number from 1.
  void fill_history(std::string_view conversation, std::string_view source, std::string_view target,
                    std::size_t count, std::int64_t first_second, std::string_view prefix);
  [[nodiscard]] std::vector<StoredLine> history(std::string_view conversation) const;
  // The other members a JOIN of the channel lists, with their prefixes
  // ("@bob"). A channel with members or history already exists: the user
  // joins it without operator rights.
  void set_members(std::string_view channel, std::vector<std::string> members);
  void set_read_marker(std::string_view target, std::string_view time);
  [[nodiscard]] std::optional<std::string> read_marker(std::string_view target) const;
  // Stores the value and tells a subscribed client with METADATA.
  void set_metadata(std::string_view target, std::string_view key, std::string_view value);
  // Queues a raw line for the connected client.
  void send(std::string_view raw);

  // The lines the client sent after registration (PONG left out),
  // over all connections, in order.
  [[nodiscard]] std::vector<std::string> received() const;
  // Those whose command is `command`.
  [[nodiscard]] std::vector<std::string> received(std::string_view command) const;
  // What broke the protocol: a batch cut short, a CR or NUL, a limit passed,
  // a misplaced concat tag.
  [[nodiscard]] std::vector<std::string> faults() const;
  [[nodiscard]] std::vector<ReceivedBatch> batches() const;
  // ChanServ's record: "REGISTER #c" or "AMODE #c +v nick", each followed by
  // ": ok" or ": refused".
  [[nodiscard]] std::vector<std::string> chanserv() const;
  // The modes set on a channel, in order.
  [[nodiscard]] std::vector<std::string> modes(std::string_view channel) const;
  [[nodiscard]] std::size_t connections() const;

 private:
  struct Batch {
    std::string ref;
    std::string target;
    std::vector<std::pair<std::string, bool>> pieces;  // text, concat
  };
  struct Session {
    std::set<std::string> acked;
    std::optional<Batch> batch;
  };
  void run();
  void serve(ScriptedPeer& peer);
  std::vector<std::string> handle(Session& session, std::string_view raw);
  std::vector<std::string> chathistory(const std::vector<std::string>& params);
  std::vector<std::string> privmsg(Session& session, const std::vector<std::string>& params);
  std::vector<std::string> batch_line(Session& session, const std::vector<std::string>& params);
  std::vector<std::string> chanserv_command(std::string_view text);
  std::vector<std::string> store_and_echo(const Session& session, std::string_view target, std::string_view text,
                                          const std::vector<std::pair<std::string, bool>>* pieces);
  [[nodiscard]] std::string me() const;
  void fault(std::string text);

  Options options_;
  ScriptedServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::vector<StoredLine>>> histories_;  // lower-cased name
  std::map<std::string, std::string> read_markers_;
  std::map<std::string, std::vector<std::string>> members_;
  std::map<std::pair<std::string, std::string>, std::string> metadata_;
  std::vector<std::string> outbox_;
  std::vector<std::string> received_;
  std::vector<std::string> faults_;
  std::vector<ReceivedBatch> batches_;
  std::vector<std::string> chanserv_;
  std::map<std::string, std::vector<std::string>> modes_;
  std::set<std::string> operators_;   // channels where the user holds +o
  std::set<std::string> registered_;  // channels ChanServ keeps
  std::set<std::string> subscribed_;  // the connected client's METADATA keys
  std::size_t connections_ = 0;
  std::uint64_t counter_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// A free TCP port on 127.0.0.1 (bound, then released).
std::uint16_t free_port();

}  // namespace velk::irc::testing
