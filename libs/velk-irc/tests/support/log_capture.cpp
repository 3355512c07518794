/*
 * Gives the IRC client a logger whose sink writes each event as text into a store shared with the
 * LogCapture, where a test can search it.
 */
#include "support/log_capture.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "velk/irc/client.hpp"

namespace velk::irc::testing {
namespace {

class Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit Sink(std::shared_ptr<LogCapture::Store> store) : store_(std::move(store)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string line(spdlog::level::to_string_view(msg.level).data(), spdlog::level::to_string_view(msg.level).size());
    line += ' ';
    line.append(msg.payload.data(), msg.payload.size());
    // Guards against a test thread in lines(); the mutex of base_sink covers only the sink.
    std::lock_guard lock(store_->mutex);
    store_->lines.push_back(std::move(line));
  }
  void flush_() override {}

 private:
  // Shared, so a logger that is still referenced after the LogCapture has gone keeps a valid
  // store.
  std::shared_ptr<LogCapture::Store> store_;
};

}  // namespace

LogCapture::LogCapture() : store_(std::make_shared<Store>()) {
  auto logger = std::make_shared<spdlog::logger>("velk_irc::client", std::make_shared<Sink>(store_));
  // A new spdlog logger starts at info and would drop trace and debug events.
  logger->set_level(spdlog::level::trace);
  set_client_logger(std::move(logger));
}

LogCapture::~LogCapture() { set_client_logger(nullptr); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(store_->mutex);
  return store_->lines;
}

bool LogCapture::contains(std::string_view text) const {
  for (const auto& l : lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace velk::irc::testing
