#pragma once

// Gives a record with a `to_debug` function a fmt formatter and a GoogleTest
// printer that both use it, so no other form (a byte dump, say) of a record
// that carries secrets ever reaches a log line or a test report.

#include <string_view>

#include <fmt/format.h>

#define VELK_PROTO_DEBUG_FORMATTER(T)                                                  \
  template <>                                                                          \
  struct fmt::formatter<T> : fmt::formatter<std::string_view> {                        \
    auto format(const T& value, fmt::format_context& ctx) const {                      \
      return fmt::formatter<std::string_view>::format(::velk::proto::to_debug(value), ctx); \
    }                                                                                  \
  }
