#include "velk/core/login_error.hpp"

#include <fmt/format.h>

#include "velk/proto/unicode.hpp"

namespace velk::core {

namespace unicode = proto::unicode;

std::string LoginError::text() const {
  const auto& v = std::get<OrgName>(value);
  return fmt::format("{} named an organisation {}, which velk can't keep", v.web, unicode::quote_debug(v.name));
}

std::string LoginError::debug() const {
  const auto& v = std::get<OrgName>(value);
  return fmt::format("OrgName {{ web: {}, name: {} }}", unicode::quote_debug(v.web), unicode::quote_debug(v.name));
}

}  // namespace velk::core
