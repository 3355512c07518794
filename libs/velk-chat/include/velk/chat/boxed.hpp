#pragma once

// Values that most chat entries lack or that are large and rare, held out of
// line so that an entry stays small: one pointer in place of the value.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velk::chat {

// A value on the heap with the copy and comparison of the value itself.
template <class T>
class Boxed {
 public:
  Boxed() : p_(std::make_unique<T>()) {}
  Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit on purpose
  // A list's items, as braces give them.
  template <class V = T>
    requires requires { typename V::value_type; }
  Boxed(std::initializer_list<typename V::value_type> items) : p_(std::make_unique<T>(items)) {}
  Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;

  const T& operator*() const { return *p_; }
  T& operator*() { return *p_; }
  const T* operator->() const { return p_.get(); }
  T* operator->() { return p_.get(); }
  operator const T&() const { return *p_; }  // NOLINT: implicit on purpose

  friend bool operator==(const Boxed& a, const Boxed& b) { return a.p_ && b.p_ ? *a.p_ == *b.p_ : a.p_ == b.p_; }

 private:
  std::unique_ptr<T> p_;
};

// An optional text, with the calls of std::optional<std::string> that
// entries use, at the size of one pointer.
class RareText {
 public:
  RareText() = default;
  RareText(std::nullopt_t) {}  // NOLINT: implicit on purpose
  RareText(std::string text) : p_(std::make_unique<std::string>(std::move(text))) {}  // NOLINT
  RareText(const char* text) : RareText(std::string(text)) {}                          // NOLINT
  RareText(std::optional<std::string> text) {                                          // NOLINT
    if (text) p_ = std::make_unique<std::string>(std::move(*text));
  }
  RareText(const RareText& o) : p_(o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr) {}
  RareText(RareText&&) noexcept = default;
  RareText& operator=(const RareText& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr;
    return *this;
  }
  RareText& operator=(RareText&&) noexcept = default;

  [[nodiscard]] bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const std::string& operator*() const { return *p_; }
  std::string& operator*() { return *p_; }
  const std::string* operator->() const { return p_.get(); }
  void reset() { p_.reset(); }
  [[nodiscard]] std::string value_or(std::string_view other) const { return p_ ? *p_ : std::string(other); }
  [[nodiscard]] std::optional<std::string> optional() const {
    return p_ ? std::optional<std::string>(*p_) : std::nullopt;
  }

  friend bool operator==(const RareText& a, const RareText& b) {
    return a.p_ && b.p_ ? *a.p_ == *b.p_ : a.p_ == b.p_;
  }
  friend bool operator==(const RareText& a, std::nullopt_t) { return !a.p_; }
  friend bool operator==(const RareText& a, const std::string& b) { return a.p_ && *a.p_ == b; }
  friend bool operator==(const RareText& a, const char* b) { return a.p_ && *a.p_ == b; }
  friend bool operator==(const RareText& a, const std::optional<std::string>& b) {
    return b ? a == *b : !a.p_;
  }

 private:
  std::unique_ptr<std::string> p_;
};

}  // namespace velk::chat
