#pragma once

#include <string>

#include "velk/proto/json.hpp"

namespace velk::proto {

// The error a read ended with, or "(read)" when it worked.
template <class T>
std::string error_text(const json::ReadResult<T>& r) {
  return r ? std::string("(read)") : r.error().display();
}

}  // namespace velk::proto
