/*
 * Opens an IRC connection and then keeps it running with three coroutines on one executor.
 * connect_irc resolves, connects, wraps in TLS if asked and drives a Registration to its end, and
 * spawns the tasks after that. The reader passes results one at a time through the inbox slot to
 * LineTask, which answers PING, watches a deadline and hands other lines to the inbound channel.
 * Lines from IrcClient and LineTask meet in one outgoing queue, which the writer empties. The
 * inbox fields are read and written here without a lock, so the handle must stay on the tasks'
 * thread.
 */
#include <spdlog/spdlog.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>

#include "connection_detail.hpp"
#include "velk/irc/duration.hpp"

// g++ 12 mishandles non-trivial temporaries inside a co_await expression, so
// operations taking such values are built in a statement of their own and
// then awaited.

namespace velk::irc {
namespace {

using namespace std::chrono_literals;
using detail::kTuple;
using Kind = LineReader::Result::Kind;

constexpr auto kRegistrationBound = 30s;
constexpr std::size_t kInboundCapacity = 1024;
constexpr std::size_t kMaxText = 510;
constexpr std::size_t kMaxTagData = 4094;

// The byte count of the part of `line` that is too long for one message.
std::optional<std::size_t> too_long(const Line& line) {
  // Tags and the rest are measured apart, each against its own limit: 4000 bytes of tag text with
  // 500 bytes of message pass, though together they exceed both limits. The number returned is the
  // whole size of the offending part, not the excess.
  if (!line.tags.empty()) {
    Line tags_only;
    tags_only.tags = line.tags;
    std::string text = tags_only.to_text();  // "@tags " and an empty command
    if (text.size() > kMaxTagData) return text.size();
  }
  Line bare{{}, line.source, line.command, line.params};
  std::size_t size = bare.to_text().size();
  if (size > kMaxText) return size;
  return std::nullopt;
}

// The writer task: every queued line, in order, until the queue ends or a
// write fails.
asio::awaitable<void> writer_task(std::shared_ptr<detail::LineQueue> queue, std::shared_ptr<detail::Stream> stream) {
  while (auto line = co_await queue->pop()) {
    auto sent = co_await send_line(*stream, *line);
    if (sent) continue;
    // send_line validates before it writes, so an invalid line has put nothing on the wire and the
    // next one can follow. After another error part of a line may have gone out, and a further
    // write would run into it.
    if (sent.error().is<IrcError::InvalidLine>()) continue;
    client_logger()->debug("writing failed, stopping: {}", sent.error().display());
    break;
  }
  // Reached on both ways out of the loop. Once the queue is closed, IrcClient::send reports
  // NotConnected instead of queueing lines that have no writer.
  queue->close();
}

// Reads one result at a time and hands it to the line task, reading the
// next only once the line task has taken it.
asio::awaitable<void> reader_task(std::shared_ptr<detail::LineTaskInbox> inbox, LineReader reader) {
  while (!inbox->stopped) {
    LineReader::Result r = co_await reader.read();
    // LineTask may have ended while the read was suspended; a result put in the slot now would
    // have no taker.
    if (inbox->stopped) break;
    bool last = r.kind == Kind::End || r.kind == Kind::Failed;
    inbox->slot = std::move(r);
    inbox->kick();
    if (last) break;
    // Waiting keeps an untaken result from being overwritten. LineTask empties the slot before it
    // handles the line, so with the owner's queue full one more line is read ahead and then
    // reading stops, which leaves further data to the socket.
    co_await inbox->taken.wait();
  }
}

// Runs the connection after registration: takes read results, probes and timeouts in turn, and at
// the end releases what it shares with the other tasks. A single deadline serves two purposes,
// told apart by waiting_for: when to send a PING, and when to give up on its answer.
struct LineTask {
  std::shared_ptr<detail::LineTaskInbox> inbox;
  std::shared_ptr<detail::LineQueue> outgoing;
  std::shared_ptr<InboundReceiver::Channel> inbound;
  std::shared_ptr<CloseReason> reason;
  std::shared_ptr<detail::Stream> stream;
  std::chrono::nanoseconds keepalive;
  std::chrono::nanoseconds answer_within;

  IrcClock::time_point deadline;
  // Set while a PING is unanswered, to the time allowed for the answer; empty while the deadline
  // merely measures silence.
  std::optional<std::chrono::nanoseconds> waiting_for;
  // True while a "velk-probe" PING is out, when ordinary traffic no longer counts as an answer.
  bool probe_pending = false;
  IrcClock::time_point last_heard;

  void queue_reply(Line line) {
    // A PONG carries parameters taken from the server, and push is called here without the checks
    // of IrcClient::send, so the line is validated first.
    if (auto ok = line.validate(); !ok) {
      client_logger()->debug("skipping a reply that can't be sent: {}", ok.error());
      return;
    }
    outgoing->push(std::move(line));
  }

  // A result from the reader; a reason when the connection is over.
  asio::awaitable<std::optional<std::string>> on_read(LineReader::Result r) {
    switch (r.kind) {
      case Kind::End: co_return "the server closed the connection";
      case Kind::Failed: co_return fmt::format("the connection failed: {}", r.error.message());
      case Kind::TooLong:
        client_logger()->debug("skipping a line: max line length exceeded");
        co_return std::nullopt;
      case Kind::Line: break;
    }
    auto now = IrcClock::now();
    last_heard = now;
    std::optional<Line> line = parse_line(r.text);
    bool probe_answer = line && line->command == "PONG" && !line->params.empty() && line->params.back() == "velk-probe";
    // Any line, even one that doesn't parse, shows that the server is there and restarts the
    // silence period: with a keepalive of 60 s, a line at second 10 moves the deadline to second
    // 70. During a probe just the matching PONG does so, because other lines may have been sent
    // before the probe arrived.
    if (probe_answer || !probe_pending) {
      probe_pending = false;
      waiting_for.reset();
      deadline = now + keepalive;
    }
    if (!line) {
      client_logger()->debug("skipping an unparseable line");
      co_return std::nullopt;
    }
    if (auto log = client_logger(); log->should_log(spdlog::level::trace)) log->trace("<< {}", line->log_text());
    if (line->command == "PING") {
      // The PING's parameters go back unchanged, so the server can match its token. PING and PONG
      // stay inside this task and don't reach the owner.
      queue_reply(Line::make("PONG", std::move(line->params)));
    } else if (line->command != "PONG") {
      // Waits while the owner has 1024 lines to take; a gone owner's lines
      // are dropped.
      auto op = inbound->async_send(std::error_code(), std::move(*line), kTuple);
      co_await std::move(op);
    }
    co_return std::nullopt;
  }

  std::optional<std::string> on_deadline() {
    auto now = IrcClock::now();
    auto late = now > deadline ? now - deadline : IrcClock::duration::zero();
    // Being this late means the task itself was held up, for example by a suspended machine or a
    // full inbound queue, so the silence can't be blamed on the server. With answer_within 30 s,
    // waking 20 s late exceeds the 15 s allowed, and the current wait starts afresh.
    if (late > answer_within / 2) {
      client_logger()->warn("couldn't run for {}; waiting on the server again", short_duration(late));
      deadline = now + waiting_for.value_or(keepalive);
      return std::nullopt;
    }
    // With the default times, a server last heard at second 0 gets a PING at second 60 and is
    // given up at second 90.
    if (waiting_for) {
      client_logger()->warn("the server hasn't answered a PING in {}, nor said anything for {}; disconnecting",
                            short_duration(*waiting_for), short_duration(now - last_heard));
      return fmt::format("the server didn't answer in {}", short_duration(*waiting_for));
    }
    queue_reply(Line::make("PING", "velk"));
    waiting_for = answer_within;
    deadline = now + answer_within;
    return std::nullopt;
  }

  void on_probe(std::chrono::nanoseconds d) {
    auto candidate = IrcClock::now() + d;
    // A probe may shorten a wait for an answer but not extend it. With 25 s left on a PING, a
    // probe of 5 s takes over the deadline, while one of 40 s is dropped because the earlier
    // deadline already covers it.
    if (!waiting_for || candidate < deadline) {
      queue_reply(Line::make("PING", "velk-probe"));
      waiting_for = d;
      deadline = candidate;
      probe_pending = true;
    }
  }

  asio::awaitable<void> run() {
    auto now = IrcClock::now();
    deadline = now + keepalive;
    last_heard = now;
    std::optional<std::string> why;
    while (!why) {
      // The order of these branches matters: a line that has already arrived is handled before the
      // deadline is judged, so it can still push the deadline back.
      if (inbox->slot) {
        LineReader::Result r = std::move(*inbox->slot);
        // The slot is emptied before the reader is told and before on_read can suspend. Resetting
        // it later could erase the next result.
        inbox->slot.reset();
        inbox->taken.notify();
        auto op = on_read(std::move(r));
        why = co_await std::move(op);
      } else if (IrcClock::now() >= deadline) {
        why = on_deadline();
      } else if (!inbox->probes.empty()) {
        auto d = inbox->probes.front();
        inbox->probes.pop_front();
        on_probe(d);
      } else {
        // When woken is set the sleep is skipped and the loop looks again, so work that came in
        // while on_read was suspended doesn't wait for the deadline.
        if (!inbox->woken) {
          inbox->timer.expires_at(deadline);
          co_await inbox->timer.async_wait(kTuple);
        }
        inbox->woken = false;
      }
    }
    // Release the read side, the outgoing sender and the inbound queue,
    // then tell why.
    inbox->stopped = true;
    inbox->probes.clear();
    inbox->taken.notify();
    stream->shutdown_read();
    stream.reset();
    outgoing->drop_sender();
    outgoing.reset();
    // The end travels through the channel as an item, behind the lines already queued, so the
    // owner still gets those first. With a full queue this waits for room, and the reason is set
    // after it.
    auto end = inbound->async_send(asio::error::eof, Line{}, kTuple);
    co_await std::move(end);
    inbound.reset();
    reason->set(std::move(*why));
  }
};

}  // namespace

// --- InboundReceiver ---

InboundReceiver::InboundReceiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

InboundReceiver::~InboundReceiver() {
  if (channel_) {
    // cancel releases a send that is waiting for room, and close makes later sends fail at once;
    // without both, LineTask could hang on a queue that nobody empties. A moved-from receiver has
    // no channel and skips this.
    channel_->cancel();
    channel_->close();
  }
}

asio::awaitable<std::optional<Line>> InboundReceiver::receive() {
  if (ended_ || !channel_) co_return std::nullopt;
  // (No structured binding of a non-trivial result in a coroutine: g++ 12
  // destroys it wrongly.)
  std::tuple<std::error_code, Line> result = co_await channel_->async_receive(kTuple);
  if (std::get<0>(result)) {
    // The end mark is taken out of the queue by this call, so the flag must remember it; another
    // receive on the empty channel would wait for an item that doesn't come.
    ended_ = true;
    co_return std::nullopt;
  }
  co_return std::move(std::get<1>(result));
}

// --- IrcClient ---

IrcClient::IrcClient(std::shared_ptr<detail::LineQueue> outgoing, std::shared_ptr<detail::LineTaskInbox> inbox,
                     std::shared_ptr<CloseReason> close_reason, Registered registered)
    : multiline(registered.multiline),
      nick(std::make_shared<const std::string>(std::move(registered.nick))),
      caps(std::make_shared<const std::set<std::string>>(std::move(registered.caps))),
      outgoing_(std::move(outgoing)),
      inbox_(std::move(inbox)),
      close_reason_(std::move(close_reason)) {
  outgoing_->add_sender();
}

IrcClient::IrcClient(IrcClient&&) noexcept = default;

IrcClient& IrcClient::operator=(IrcClient&& other) noexcept {
  if (this != &other) {
    // The old connection loses this handle's sender. The new one's count stays as it is, since its
    // sender moves over and leaves other without a queue to drop it from.
    if (outgoing_) outgoing_->drop_sender();
    multiline = other.multiline;
    nick = std::move(other.nick);
    caps = std::move(other.caps);
    outgoing_ = std::move(other.outgoing_);
    inbox_ = std::move(other.inbox_);
    close_reason_ = std::move(other.close_reason_);
  }
  return *this;
}

IrcClient::~IrcClient() {
  if (outgoing_) outgoing_->drop_sender();
}

std::expected<void, IrcError> IrcClient::send(Line line) {
  if (auto ok = line.validate(); !ok) return std::unexpected(IrcError::InvalidLine{ok.error()});
  if (auto n = too_long(line)) return std::unexpected(IrcError::TooLong{*n});
  if (!outgoing_ || !outgoing_->push(std::move(line))) return std::unexpected(IrcError::NotConnected{});
  return {};
}

// QUIT takes its place behind lines already queued and is subject to the same length check, so a
// long reason can fail with TooLong.
std::expected<void, IrcError> IrcClient::quit(std::string reason) { return send(Line::make("QUIT", std::move(reason))); }

std::expected<void, std::chrono::nanoseconds> IrcClient::probe(std::chrono::nanoseconds within) {
  if (!inbox_ || inbox_->stopped) return std::unexpected(within);
  inbox_->probes.push_back(within);
  inbox_->kick();
  return {};
}

std::optional<std::string> IrcClient::close_reason() const {
  return close_reason_ ? close_reason_->get() : std::nullopt;
}

bool IrcClient::has_cap(std::string_view name) const { return caps && caps->contains(std::string(name)); }

RegistrationSummary IrcClient::summary() const {
  return RegistrationSummary{
      .multiline = multiline,
      .nick = nick ? *nick : std::string(),
      .history = has_cap("draft/chathistory") && has_cap("batch"),
      .echo = has_cap("echo-message"),
      .read_marker = has_cap("draft/read-marker"),
      .redaction = has_cap("draft/message-redaction"),
      .metadata = has_cap("draft/metadata-2"),
  };
}

// --- Connecting ---

bool is_dns_name(std::string_view host) {
  // One final dot is dropped before the length is measured. "a.b.." becomes "a.b.", whose last
  // label is empty, and is refused.
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  while (true) {
    std::size_t dot = host.find('.');
    std::string_view label = host.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!ok) return false;
    }
    if (dot == host.npos) return true;
    host.remove_prefix(dot + 1);
  }
}

Resolver system_resolver() {
  return [](std::string host, std::uint16_t port)
             -> asio::awaitable<std::expected<std::vector<asio::ip::tcp::endpoint>, std::error_code>> {
    asio::ip::tcp::resolver resolver(co_await asio::this_coro::executor);
    std::string service = std::to_string(port);
    auto op = resolver.async_resolve(host, service, kTuple);
    auto result = co_await std::move(op);
    if (std::get<0>(result)) co_return std::unexpected(std::get<0>(result));
    std::vector<asio::ip::tcp::endpoint> out;
    for (const auto& r : std::get<1>(result)) out.push_back(r.endpoint());
    co_return out;
  };
}

namespace {

using ConnectResult = std::expected<Connection, IrcError>;

asio::awaitable<bool> cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

std::unexpected<IrcError> aborted() {
  return std::unexpected<IrcError>(IrcError::Connect{asio::error::operation_aborted});
}

// The TLS client set-up for one connection, or the reason it can't be built.
std::expected<std::shared_ptr<asio::ssl::context>, std::string> tls_context(const ConnectOptions& options) {
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX* native = ctx->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION) != 1)
    return std::unexpected("the TLS versions can't be set");
  std::error_code ec;
  if (options.test_roots)
    ctx->load_verify_file(*options.test_roots, ec);
  else
    ctx->set_default_verify_paths(ec);
  if (ec) return std::unexpected(ec.message());
  ctx->set_verify_mode(asio::ssl::verify_peer);
  return ctx;
}

// Names the server for SNI and the certificate check.
std::expected<void, std::string> set_server_name(SSL* ssl, std::string_view host) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  std::error_code ec;
  asio::ip::make_address(std::string(host), ec);
  if (!ec) {
    // An address is checked against the certificate but not sent as SNI, which carries DNS names
    // only.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, std::string(host).c_str()) != 1)
      return std::unexpected("the address can't be checked");
    return {};
  }
  if (!is_dns_name(host)) return std::unexpected(fmt::format("{} is neither a DNS name nor an IP address", host));
  std::string name(host);
  if (name.ends_with('.')) name.pop_back();
  // A wildcard in the certificate must then fill a whole label: "*.b.c" can match, "a*.b.c" can't.
  // Without the host set below, a valid certificate for some other name would pass.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (SSL_set_tlsext_host_name(ssl, name.c_str()) != 1 || X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0) != 1)
    return std::unexpected("the server name can't be set");
  return {};
}

asio::awaitable<std::expected<Registered, IrcError>> drive_registration(LineReader& reader, detail::Stream& stream,
                                                                        Registration& registration) {
  while (true) {
    LineReader::Result r = co_await reader.read();
    switch (r.kind) {
      case Kind::End: co_return std::unexpected(IrcError::Closed{"before registering"});
      case Kind::TooLong: co_return std::unexpected(IrcError::Unreadable{make_error_code(IrcErrc::line_too_long)});
      case Kind::Failed: co_return std::unexpected(IrcError::Unreadable{r.error});
      case Kind::Line: break;
    }
    std::optional<Line> line = parse_line(r.text);
    // Unparseable text is skipped, while an over-long line ends the attempt here, unlike in
    // LineTask.
    if (!line) continue;
    RegistrationStep step = registration.handle(*line);
    if (auto* send = std::get_if<RegistrationStep::Send>(&step.value)) {
      for (const Line& l : send->lines)
        if (auto sent = co_await send_line(stream, l); !sent) co_return std::unexpected(sent.error());
    } else if (auto* failed = std::get_if<RegistrationStep::Failed>(&step.value)) {
      co_return std::unexpected(failed->error.to_irc_error());
    } else {
      co_return std::move(std::get<RegistrationStep::Done>(step.value).registered);
    }
  }
}

}  // namespace

asio::awaitable<std::expected<Connection, IrcError>> connect_irc(Config config, ConnectOptions options) {
  using namespace asio::experimental::awaitable_operators;
  // Cancellation then shows up as a state to ask for, not as an exception. Hence the cancelled()
  // check after the waits below; returning from it destroys the local socket or stream.
  co_await asio::this_coro::throw_if_cancelled(false);
  auto ex = co_await asio::this_coro::executor;

  auto resolving = options.resolve(config.host, config.port);
  auto endpoints = co_await std::move(resolving);
  if (co_await cancelled()) co_return aborted();
  if (!endpoints) co_return std::unexpected(IrcError::Connect{endpoints.error()});
  // With no endpoint the loop below would leave last clear and an unconnected socket would pass
  // for a connected one.
  if (endpoints->empty()) co_return std::unexpected(IrcError::Connect{make_error_code(IrcErrc::no_address)});

  asio::ip::tcp::socket socket(ex);
  std::error_code last;
  for (const auto& ep : *endpoints) {
    std::error_code ec;
    // A failed attempt leaves the socket open for its address family. Closing it lets
    // async_connect reopen it for the next endpoint, such as IPv4 after IPv6.
    socket.close(ec);
    auto [err] = co_await socket.async_connect(ep, kTuple);
    if (co_await cancelled()) co_return aborted();
    last = err;
    if (!err) break;
  }
  if (last) co_return std::unexpected(IrcError::Connect{last});
  {
    std::error_code ec;
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) co_return std::unexpected(IrcError::Connect{ec});
  }

  std::shared_ptr<detail::Stream> stream;
  if (config.tls) {
    auto ctx = tls_context(options);
    if (!ctx) co_return std::unexpected(IrcError::Tls{ctx.error()});
    asio::ssl::stream<asio::ip::tcp::socket> tls(std::move(socket), **ctx);
    // Must come before the handshake, which sends the SNI name and verifies the certificate.
    if (auto named = set_server_name(tls.native_handle(), config.host); !named)
      co_return std::unexpected(IrcError::Tls{named.error()});
    auto [ec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
    if (co_await cancelled()) co_return aborted();
    if (ec) co_return std::unexpected(IrcError::Connect{ec});
    stream = std::make_shared<detail::Stream>(std::move(*ctx), std::move(tls));
  } else {
    stream = std::make_shared<detail::Stream>(std::move(socket));
  }

  LineReader reader(stream);
  Registration registration = Registration::from_config(config);
  for (const Line& l : registration.start()) {
    auto sent = co_await send_line(*stream, l);
    if (co_await cancelled()) co_return aborted();
    if (!sent) co_return std::unexpected(sent.error());
  }

  IrcTimer bound(ex);
  bound.expires_after(kRegistrationBound);
  auto outcome = co_await (drive_registration(reader, *stream, registration) || bound.async_wait(kTuple));
  // Cancellation stops both branches and the timer's may be the one reported, so this is asked
  // before index 1 is read as a timeout.
  if (co_await cancelled()) co_return aborted();
  if (outcome.index() == 1) co_return std::unexpected(IrcError::RegistrationTimeout{kRegistrationBound});
  auto registered = std::move(std::get<0>(outcome));
  if (!registered) co_return std::unexpected(registered.error());

  auto outgoing = std::make_shared<detail::LineQueue>(ex);
  auto inbound = std::make_shared<InboundReceiver::Channel>(ex, kInboundCapacity);
  auto inbox = std::make_shared<detail::LineTaskInbox>(ex);
  auto reason = std::make_shared<CloseReason>();
  // Both senders exist before the writer first looks at the queue.
  outgoing->add_sender();  // the line task's
  IrcClient client(outgoing, inbox, reason, std::move(*registered));
  asio::co_spawn(ex, writer_task(outgoing, stream), asio::detached);
  auto task = std::make_shared<LineTask>(LineTask{
      .inbox = inbox,
      .outgoing = outgoing,
      .inbound = inbound,
      .reason = reason,
      .stream = stream,
      .keepalive = config.keepalive,
      .answer_within = config.answer_within,
      .deadline = {},
      .waiting_for = std::nullopt,
      .last_heard = {},
  });
  // The same reader moves on, because its buffer may already hold lines that followed the welcome.
  asio::co_spawn(ex, reader_task(inbox, std::move(reader)), asio::detached);
  // The closure's shared pointer keeps the LineTask alive while run, a member coroutine, is
  // suspended.
  asio::co_spawn(ex, [task]() -> asio::awaitable<void> { co_await task->run(); }, asio::detached);
  co_return Connection{std::move(client), InboundReceiver(std::move(inbound))};
}

}  // namespace velk::irc
