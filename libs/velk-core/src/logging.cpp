/*
 * Sets up the process's spdlog loggers and decides from a filter text at which level each target
 * logs. The filter is a comma-separated list of bare levels and target=level directives. logger
 * hands out one cached logger per target, and they share a single distributing sink in the
 * registry, so loggers may be created before init_logging: it puts the real output behind that
 * sink and sets their levels anew. Until then new loggers are off. The registry's mutex guards the
 * filter and the cache.
 */
#include "velk/core/logging.hpp"

#include <cstdlib>
#include <map>
#include <mutex>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include "velk/proto/unicode.hpp"

namespace velk::core {
namespace {

using spdlog::level::level_enum;

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<level_enum> parse_level(std::string_view word) {
  const std::string w = proto::unicode::ascii_lower(word);
  static const std::pair<std::string_view, level_enum> names[] = {
      {"trace", level_enum::trace}, {"debug", level_enum::debug},       {"info", level_enum::info},
      {"warn", level_enum::warn},   {"warning", level_enum::warn},      {"error", level_enum::err},
      {"err", level_enum::err},     {"critical", level_enum::critical}, {"off", level_enum::off},
  };
  for (auto [name, level] : names) {
    if (w == name) return level;
  }
  return std::nullopt;
}

// Matches whole "::" segments: "velk::core" covers "velk::core" and "velk::core::ipc" but not
// "velk::core2".
bool directive_matches(std::string_view directive, std::string_view target) {
  if (!target.starts_with(directive)) return false;
  return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

// The level right-aligned to five columns, in capitals: " INFO", "ERROR".
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view text;
    switch (msg.level) {
      case level_enum::trace: text = "TRACE"; break;
      case level_enum::debug: text = "DEBUG"; break;
      case level_enum::info: text = " INFO"; break;
      case level_enum::warn: text = " WARN"; break;
      case level_enum::err: text = "ERROR"; break;
      // Critical has no label of its own and prints the same as an error.
      case level_enum::critical: text = "ERROR"; break;
      default: text = "  OFF"; break;
    }
    dest.append(text.data(), text.data() + text.size());
  }
  // spdlog copies a pattern formatter by cloning its custom flags; this one has no state to carry
  // over.
  [[nodiscard]] std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelFlag>();
  }
};

struct Registry {
  std::mutex mutex;
  // Exists from the start so that a logger never needs its sink replaced; only the sinks behind it
  // change.
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::optional<LogFilter> filter;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

Registry& registry() {
  // Created on first use, so loggers asked for during static initialisation elsewhere find it
  // ready.
  static Registry r;
  return r;
}

bool colour_wanted() {
  const char* v = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as not set.
  return v == nullptr || *v == '\0';
}

}  // namespace

// One bad item rejects the whole text, while empty items are skipped: "info, velk::core=debug,"
// gives info for all and one directive. A later bare level replaces an earlier one.
std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter f;
  bool any = false;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view item = trim_blanks(text.substr(0, comma));
    if (!item.empty()) {
      std::size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        auto level = parse_level(item);
        if (!level) return std::nullopt;
        f.all_ = level;
      } else {
        std::string_view target = trim_blanks(item.substr(0, eq));
        auto level = parse_level(trim_blanks(item.substr(eq + 1)));
        if (target.empty() || !level) return std::nullopt;
        f.directives_.push_back({std::string(target), *level});
      }
      any = true;
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Blanks and commas alone are no filter, which lets the caller fall back to its default.
  if (!any) return std::nullopt;
  return f;
}

// The longest matching directive wins: with "velk=warn,velk::core=debug", the target
// "velk::core::ipc" logs at debug. Without a match the bare level counts, and without that the
// target is off.
level_enum LogFilter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    // Among equal lengths the later directive wins.
    if (directive_matches(d.target, target) && (best == nullptr || d.target.size() >= best->target.size())) {
      best = &d;
    }
  }
  if (best != nullptr) return best->level;
  return all_.value_or(level_enum::off);
}

LogFilter filter_from_env(std::string_view default_filter) {
  if (const char* env = std::getenv("SPDLOG_LEVEL")) {
    // A value that doesn't parse is passed over silently in favour of the default.
    if (auto f = LogFilter::parse(env)) return *f;
  }
  return LogFilter::parse(default_filter).value_or(LogFilter{});
}

void init_logging(std::string_view default_filter) { init_logging(default_filter, stdout); }

void init_logging(std::string_view default_filter, std::FILE* out) {
  using Sink = spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>;
  // Forced on or off with no terminal check, so redirected output has colour codes too unless
  // NO_COLOR is set.
  auto mode = colour_wanted() ? spdlog::color_mode::always : spdlog::color_mode::never;
  auto out_sink = std::make_shared<Sink>(out, mode);
  spdlog::pattern_formatter::custom_flags flags;
  flags['*'] = std::make_unique<LevelFlag>();
  out_sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
      "%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %n: %v", spdlog::pattern_time_type::utc, "\n", std::move(flags)));

  LogFilter filter = filter_from_env(default_filter);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Replaces the earlier output, so a second call doesn't print each line twice.
  r.sink->set_sinks({out_sink});
  r.filter = std::move(filter);
  for (auto& [name, log] : r.loggers) log->set_level(r.filter->level_for(name));
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  auto& r = registry();
  // Held from the search to the insertion, so two threads asking for one target get the same
  // logger.
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(target);
  if (it != r.loggers.end()) return it->second;
  auto log = std::make_shared<spdlog::logger>(std::string(target), r.sink);
  log->set_level(r.filter ? r.filter->level_for(target) : level_enum::off);
  // Trace is the lowest level, so each message that is logged gets flushed at once.
  log->flush_on(level_enum::trace);
  r.loggers.emplace(std::string(target), log);
  return log;
}

}  // namespace velk::core
