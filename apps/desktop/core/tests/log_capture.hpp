/*
 * Hooks an extra sink into a named logger for as long as one object lives, so a test can read what
 * the code under test logged. Each message is stored as a level word plus its payload, and readers
 * get copies of that store. Construction sets the logger to debug; destruction removes the sink
 * and restores the old level.
 */
#pragma once

// Collects the lines one logger writes while it lives, as "LEVEL message".

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "velk/core/logging.hpp"

namespace velk::desktop::testing {

class LogCapture {
 public:
  explicit LogCapture(std::string_view target) : logger_(core::logger(target)), sink_(std::make_shared<Sink>()) {
    // Read before the level changes below, since the destructor puts this value back.
    old_level_ = logger_->level();
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::debug);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    logger_->set_level(old_level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  // How many lines start with `prefix`.
  [[nodiscard]] std::size_t count(std::string_view prefix) const {
    auto all = lines();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex lines_mutex;
    std::vector<std::string> lines;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      // Levels not named here end up as ERROR, critical included.
      std::string line = msg.level == spdlog::level::debug  ? "DEBUG "
                         : msg.level == spdlog::level::info ? "INFO "
                         : msg.level == spdlog::level::warn ? "WARN "
                                                            : "ERROR ";
      line.append(msg.payload.data(), msg.payload.size());
      // The base sink already holds its own mutex here; this second one is what lines() can take
      // from outside.
      std::lock_guard lock(lines_mutex);
      lines.push_back(std::move(line));
    }
    void flush_() override {}
  };

  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum old_level_;
};

}  // namespace velk::desktop::testing
