#pragma once

// Collects one target's log lines as "level message" while it lives.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "velk/core/logging.hpp"

namespace velk::core::testing {

class LogCapture {
 public:
  explicit LogCapture(std::string_view target)
      : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)), log_(logger(target)) {
    sink_->set_pattern("%l %v");
    old_level_ = log_->level();
    log_->sinks().push_back(sink_);
    log_->set_level(spdlog::level::trace);
  }
  ~LogCapture() {
    auto& sinks = log_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    log_->set_level(old_level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] std::vector<std::string> lines() const {
    auto lines = sink_->last_formatted();
    for (auto& l : lines)
      if (!l.empty() && l.back() == '\n') l.pop_back();
    return lines;
  }
  [[nodiscard]] bool contains(std::string_view text) const {
    for (const auto& l : lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> log_;
  spdlog::level::level_enum old_level_;
};

}  // namespace velk::core::testing
