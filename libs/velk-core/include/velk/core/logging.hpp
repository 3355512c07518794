#pragma once

// Process-wide logging: one sink on standard output, loggers named by their
// target ("velk_desktop::app"), filtered by SPDLOG_LEVEL directives.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

namespace velk::core {

// Directives "target=level" separated by commas, plus an optional bare level
// for every target. A directive applies to a target equal to it or beginning
// with it followed by "::"; the longest match wins; a target nothing matches
// logs nothing.
class LogFilter {
 public:
  // None when the text does not parse (an unknown level, an empty target,
  // no directive at all).
  static std::optional<LogFilter> parse(std::string_view text);

  // The least level logged for the target; off when nothing matches.
  [[nodiscard]] spdlog::level::level_enum level_for(std::string_view target) const;

 private:
  struct Directive {
    std::string target;
    spdlog::level::level_enum level;
  };
  std::vector<Directive> directives_;
  std::optional<spdlog::level::level_enum> all_;
};

// The filter of SPDLOG_LEVEL, or `default_filter` when it is unset or does
// not parse (silently).
LogFilter filter_from_env(std::string_view default_filter);

// Installs the sink (standard output, or `out`) and the filter. Lines hold
// the UTC time stamp, the level, the target and the message, coloured unless
// NO_COLOR is set to a non-empty value. Calling it again replaces both.
void init_logging(std::string_view default_filter);
void init_logging(std::string_view default_filter, std::FILE* out);

// The thread-safe logger of a target. Before init_logging its lines are
// dropped.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

}  // namespace velk::core
