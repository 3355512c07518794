/*
 * Cuts the bytes of a stream into lines of valid UTF-8 and writes lines back out. read first asks
 * take_line for a line already in the buffer and waits for the stream only when there is none. The
 * unread bytes lie between start_ and end_, and scanned_ counts how many of them were searched for
 * a line feed. Logging here goes through one shared logger, which set_client_logger replaces.
 */
#include <spdlog/spdlog.h>

#include <cstring>

#include "connection_detail.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::irc {
namespace {

constexpr std::size_t kInitialBuffer = 8192;

std::shared_ptr<spdlog::logger>& logger_slot() {
  static std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("velk_irc::client");
  return logger;
}

}  // namespace

void set_client_logger(std::shared_ptr<spdlog::logger> logger) {
  logger_slot() = logger ? std::move(logger) : std::make_shared<spdlog::logger>("velk_irc::client");
}

std::shared_ptr<spdlog::logger> client_logger() { return logger_slot(); }

// The first reason stays; later ones are dropped, and the result tells the caller whether its own
// was kept.
bool CloseReason::set(std::string reason) {
  std::lock_guard lock(mutex_);
  if (reason_) return false;
  reason_ = std::move(reason);
  return true;
}

std::optional<std::string> CloseReason::get() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

LineReader::LineReader(std::shared_ptr<detail::Stream> stream) : stream_(std::move(stream)) {
  buffer_.resize(kInitialBuffer);
}

// A complete line from the buffer, or an over-long one; none when more bytes
// are needed.
std::optional<LineReader::Result> LineReader::take_line() {
  const char* base = buffer_.data() + start_;
  std::size_t avail = end_ - start_;
  const void* lf = scanned_ < avail ? std::memchr(base + scanned_, '\n', avail - scanned_) : nullptr;
  if (lf == nullptr) {
    // The next call searches just the bytes that arrive after these, so a long line isn't scanned
    // again with each read.
    scanned_ = avail;
    if (discarding_) {
      start_ = end_ = scanned_ = 0;
      return std::nullopt;
    }
    if (avail > kMaxLine) {
      // The line is reported once, now, and its bytes are dropped so the buffer stops growing.
      // What still arrives of it is thrown away until a line feed turns up.
      discarding_ = true;
      start_ = end_ = scanned_ = 0;
      return Result{Result::Kind::TooLong, {}, {}};
    }
    return std::nullopt;
  }
  std::size_t len = static_cast<const char*>(lf) - base;
  start_ += len + 1;
  scanned_ = 0;
  if (discarding_) {
    discarding_ = false;
    // This line feed ended a line already reported, so the one behind it is taken. With
    // discarding_ cleared the call doesn't come back here again.
    return take_line();
  }
  if (len > kMaxLine) return Result{Result::Kind::TooLong, {}, {}};
  std::string_view text(base, len);
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (proto::unicode::is_valid_utf8(text)) return Result{Result::Kind::Line, std::string(text), {}};
  client_logger()->debug("replaced invalid UTF-8 in a line from the server");
  return Result{Result::Kind::Line, proto::unicode::to_valid_utf8(text), {}};
}

asio::awaitable<LineReader::Result> LineReader::read() {
  while (true) {
    if (auto r = take_line()) co_return std::move(*r);
    if (eof_) {
      std::string_view rest(buffer_.data() + start_, end_ - start_);
      // Only the offsets are reset, so `rest` still points at its bytes. The next read finds
      // nothing left and returns End.
      start_ = end_ = scanned_ = 0;
      if (!discarding_ && !rest.empty() && rest != "\r") {
        if (rest.ends_with('\r')) rest.remove_suffix(1);
        co_return Result{Result::Kind::Line, proto::unicode::to_valid_utf8(rest), {}};
      }
      co_return Result{Result::Kind::End, {}, {}};
    }
    // Make room: move the unread bytes to the front, grow only when a line
    // longer than the buffer is being collected.
    if (start_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    auto [ec, n] = co_await stream_->read_some(asio::buffer(buffer_.data() + end_, buffer_.size() - end_));
    // Counted before ec is looked at, so bytes that come together with the end of the stream are
    // still cut into lines.
    end_ += n;
    // A TLS peer that drops the connection without a closing message counts as an ordinary end,
    // not as a failure.
    if (ec == asio::error::eof || (ec && ec.category() == asio::error::get_ssl_category() && n == 0 &&
                                   ec == asio::ssl::error::stream_truncated)) {
      eof_ = true;
    } else if (ec) {
      co_return Result{Result::Kind::Failed, {}, ec};
    }
  }
}

asio::awaitable<std::expected<void, IrcError>> send_line(detail::Stream& stream, const Line& line) {
  // Checked before anything is logged or written, so an invalid line leaves the stream untouched.
  if (auto ok = line.validate(); !ok) co_return std::unexpected(IrcError::InvalidLine{ok.error()});
  if (auto log = client_logger(); log->should_log(spdlog::level::trace)) log->trace(">> {}", line.log_text());
  std::string text = line.to_text();
  text += "\r\n";
  // asio::buffer doesn't own its bytes; `text` lives in the coroutine frame until the write is
  // done.
  if (std::error_code ec = co_await stream.write(asio::buffer(text))) co_return std::unexpected(IrcError::Connect{ec});
  co_return std::expected<void, IrcError>{};
}

}  // namespace velk::irc
