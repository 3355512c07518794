#pragma once

#include <expected>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace velk::proto {

// A failure with its context chain. Displays as "context: cause: cause".
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  // An operating-system error at the bottom of a chain.
  explicit Error(std::error_code code) : code_(code) {}
  Error(std::string message, std::error_code code) : message_(std::move(message)) {
    cause_ = std::make_shared<Error>(code);
  }
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<Error>(std::move(cause))) {}

  // Wraps this error in a context: "text: <this>".
  [[nodiscard]] Error context(std::string text) const& { return Error(std::move(text), *this); }
  [[nodiscard]] Error context(std::string text) && { return Error(std::move(text), std::move(*this)); }

  // This level's own text (an OS error gives its description).
  [[nodiscard]] std::string message() const;
  [[nodiscard]] const Error* cause() const { return cause_.get(); }
  [[nodiscard]] std::error_code code() const { return code_; }
  // The innermost error of the chain.
  [[nodiscard]] const Error& root() const;
  // "context: cause: cause".
  [[nodiscard]] std::string display() const;

  // The errno of the last failed system call, as an error.
  static Error last_os_error();
  static Error from_errno(int err);

 private:
  std::string message_;
  std::error_code code_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

}  // namespace velk::proto
