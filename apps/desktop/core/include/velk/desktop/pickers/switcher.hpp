#pragma once

// The jump-to popup's model: a search field over a fixed list of entries,
// at most 12 matches in entry order, one highlighted. It only reports the
// chosen key (or a dismissal) through SwitcherResult; the main window drops
// it.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/desktop/executor.hpp"
#include "velk/desktop/input/emitter.hpp"
#include "velk/desktop/input/text_input.hpp"

namespace velk::desktop {

struct SwitcherEntry {
  std::string key;
  std::string label;
  std::optional<std::string> detail;
  bool operator==(const SwitcherEntry&) const = default;
};

struct SwitcherResult {
  std::optional<std::string> key;
  bool operator==(const SwitcherResult&) const = default;
};

namespace switcher {

inline constexpr std::size_t LIMIT = 12;

// "{key} {label} {detail}", fully lower-cased.
std::string searched_text(const SwitcherEntry& entry);
// The query lower-cased and split at White_Space.
std::vector<std::string> query_words(std::string_view query);
// Every word is a substring of the searched text.
bool matches_words(std::string_view searched, std::span<const std::string> words);
bool matches(const SwitcherEntry& entry, std::string_view query);

// The indices of the first `limit` entries whose searched text matches,
// asking `searched(i)` in order and no further than the last match.
template <class Searched>
std::vector<std::size_t> filter_indices(std::size_t count, Searched&& searched, std::span<const std::string> words,
                                        std::size_t limit) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < count && out.size() < limit; ++i) {
    if (matches_words(searched(i), words)) out.push_back(i);
  }
  return out;
}

}  // namespace switcher

class Switcher : public std::enable_shared_from_this<Switcher> {
 public:
  static std::shared_ptr<Switcher> make(UiExecutor& executor, std::vector<SwitcherEntry> entries);

  static std::vector<std::size_t> filter(std::span<const SwitcherEntry> entries, std::string_view query,
                                         std::size_t limit);

  [[nodiscard]] TextInput& input() { return input_; }
  [[nodiscard]] const std::vector<SwitcherEntry>& entries() const { return entries_; }
  [[nodiscard]] const std::vector<std::size_t>& matches() const { return matches_; }
  [[nodiscard]] std::size_t selected() const { return selected_; }

  template <class S, class F>
  Subscription subscribe(std::weak_ptr<S> subscriber, F fn) {
    return results_.subscribe(std::move(subscriber), std::move(fn));
  }
  void set_redraw(std::function<void()> redraw) { redraw_ = std::move(redraw); }

  void up();
  void down();
  void dismiss();
  // A click on the row at `row` of the matches.
  void click(std::size_t row);
  void on_input_changed(std::string_view text);
  void on_input_submitted();

  Switcher(UiExecutor& executor, std::vector<SwitcherEntry> entries);

 private:
  void redraw();

  TextInput input_;
  Emitter<SwitcherResult> results_;
  std::vector<SwitcherEntry> entries_;
  std::vector<std::string> searched_;
  std::vector<std::size_t> matches_;
  std::size_t selected_ = 0;
  std::function<void()> redraw_;
};

// Up and Down on a list of `count` rows, clamped at both ends.
std::size_t highlight_up(std::size_t selected, std::size_t count);
std::size_t highlight_down(std::size_t selected, std::size_t count);

}  // namespace velk::desktop
