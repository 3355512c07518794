/*
 * Renders an error and its chain of causes as text, and wraps errno values as errors.
 */
#include "velk/proto/error.hpp"

#include <cerrno>

namespace velk::proto {

std::string Error::message() const {
  if (!message_.empty() || !code_) return message_;
  return code_.message() + " (os error " + std::to_string(code_.value()) + ")";
}

const Error& Error::root() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return *e;
}

std::string Error::display() const {
  std::string out = message();
  for (const Error* e = cause_.get(); e != nullptr; e = e->cause_.get()) {
    std::string m = e->message();
    // A cause without text is skipped, so no empty piece appears between two separators.
    if (m.empty()) continue;
    if (!out.empty()) out += ": ";
    out += m;
  }
  return out;
}

Error Error::from_errno(int err) { return Error(std::error_code(err, std::generic_category())); }

// errno must still hold the failure: call this before anything that may overwrite it.
Error Error::last_os_error() { return from_errno(errno); }

}  // namespace velk::proto
