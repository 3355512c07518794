#pragma once

// The new-message popup's model: people chosen so far as chips, a name
// field with up to 8 suggestions, and the hint that says what Enter does.
// It reports the chosen keys (or a dismissal) through ComposeResult.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/desktop/pickers/switcher.hpp"

namespace velk::desktop {

struct ComposeResult {
  std::optional<std::vector<std::string>> keys;
  bool operator==(const ComposeResult&) const = default;
};

namespace compose {
inline constexpr std::size_t LIMIT = 8;
}

class Compose : public std::enable_shared_from_this<Compose> {
 public:
  static std::shared_ptr<Compose> make(UiExecutor& executor, std::vector<SwitcherEntry> offered);
  Compose(UiExecutor& executor, std::vector<SwitcherEntry> offered);

  [[nodiscard]] TextInput& input() { return input_; }
  [[nodiscard]] const std::vector<SwitcherEntry>& offered() const { return offered_; }
  [[nodiscard]] const std::vector<SwitcherEntry>& chosen() const { return chosen_; }
  [[nodiscard]] const std::vector<std::size_t>& matches() const { return matches_; }
  [[nodiscard]] std::size_t selected() const { return selected_; }
  [[nodiscard]] const std::string& query() const { return query_; }
  [[nodiscard]] std::string_view hint() const;

  template <class S, class F>
  Subscription subscribe(std::weak_ptr<S> subscriber, F fn) {
    return results_.subscribe(std::move(subscriber), std::move(fn));
  }
  void set_redraw(std::function<void()> redraw) { redraw_ = std::move(redraw); }

  void set_query(std::string text);
  // Adds the offered entry unless its key is chosen already.
  void pick(std::size_t index);
  // The first 8 offered entries matching `query` that are not chosen.
  [[nodiscard]] std::vector<std::size_t> filter(std::string_view query) const;
  void on_submit();
  void up();
  void down();
  void dismiss();
  // A click on the suggestion at `row`, and on the remove button of the
  // chip at `position`.
  void click_suggestion(std::size_t row);
  void remove_chip(std::size_t position);

 private:
  void redraw();
  void add_and_clear(std::size_t index);

  TextInput input_;
  Emitter<ComposeResult> results_;
  std::vector<SwitcherEntry> offered_;
  std::vector<std::string> searched_;
  std::vector<SwitcherEntry> chosen_;
  std::string query_;
  std::vector<std::size_t> matches_;
  std::size_t selected_ = 0;
  std::function<void()> redraw_;
};

// The field's InputChanged handler.
void on_compose_query_changed(Compose& view, const std::string& text);

}  // namespace velk::desktop
