#pragma once

// Collects one target's log lines as "level message" while it lives; or
// everything the process logs, through the real sink.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// Every target at every level, written by the program's own sink to a
// temporary file, while it lives; logging is off again afterwards.
class AllLogsCapture {
 public:
  AllLogsCapture() : file_(std::tmpfile()) {
    if (const char* v = std::getenv("SPDLOG_LEVEL")) old_env_ = v;
    ::setenv("SPDLOG_LEVEL", "trace", 1);
    init_logging("trace", file_);
  }
  ~AllLogsCapture() {
    init_logging("off", stdout);
    if (old_env_)
      ::setenv("SPDLOG_LEVEL", old_env_->c_str(), 1);
    else
      ::unsetenv("SPDLOG_LEVEL");
    std::fclose(file_);
  }
  AllLogsCapture(const AllLogsCapture&) = delete;
  AllLogsCapture& operator=(const AllLogsCapture&) = delete;

  // Everything logged so far.
  [[nodiscard]] std::string text() const {
    std::fflush(file_);
    std::string out;
    std::rewind(file_);
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, file_)) out.append(buf, n);
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

 private:
  std::FILE* file_;
  std::optional<std::string> old_env_;
};

}  // namespace velk::core::testing
