/*
 * Picks the people for a new conversation: typing filters the offered entries, Enter or a click
 * adds one as a chip, and Enter on an empty field sends the chosen keys as the result. Every
 * change of the text goes through set_query, which rebuilds matches_ and puts the highlight back
 * on the first row. matches_ holds indexes into offered_, whereas chosen_ holds copies of entries.
 */
#include "velk/desktop/pickers/compose.hpp"

#include <algorithm>

#include "velk/proto/unicode.hpp"

namespace velk::desktop {

Compose::Compose(UiExecutor& executor, std::vector<SwitcherEntry> offered)
    : input_(executor, "compose-to", "Type a name", "To"), results_(executor), offered_(std::move(offered)) {
  searched_.reserve(offered_.size());
  // Runs parallel to offered_: filter reads both with the same index, so neither may be reordered
  // or resized alone.
  for (const auto& e : offered_) searched_.push_back(switcher::searched_text(e));
  set_query("");
}

std::shared_ptr<Compose> Compose::make(UiExecutor& executor, std::vector<SwitcherEntry> offered) {
  auto c = std::make_shared<Compose>(executor, std::move(offered));
  // The subscription holds only a weak pointer: the input belongs to the view, and a strong one
  // would keep the view alive through its own field.
  c->input_.subscribe(std::weak_ptr<Compose>(c), [](Compose& view, const InputEvent& e) {
    if (const auto* changed = std::get_if<InputChanged>(&e)) {
      on_compose_query_changed(view, changed->text);
    } else if (std::holds_alternative<InputSubmitted>(e)) {
      view.on_submit();
    }
  });
  c->input_.focus();
  return c;
}

void on_compose_query_changed(Compose& view, const std::string& text) { view.set_query(text); }

std::string_view Compose::hint() const {
  switch (chosen_.size()) {
    case 0: return "Type a name, then Enter to add them.";
    case 1: return "Enter opens the conversation; add more for a group.";
    default: return "Enter makes a group with them.";
  }
}

void Compose::redraw() {
  if (redraw_) redraw_();
}

std::vector<std::size_t> Compose::filter(std::string_view query) const {
  auto words = switcher::query_words(query);
  std::vector<std::size_t> out;
  // The limit counts only entries that are kept, so those already chosen don't use up places in
  // the list.
  for (std::size_t i = 0; i < offered_.size() && out.size() < compose::LIMIT; ++i) {
    if (!switcher::matches_words(searched_[i], words)) continue;
    bool taken = std::any_of(chosen_.begin(), chosen_.end(),
                             [&](const SwitcherEntry& c) { return c.key == offered_[i].key; });
    if (!taken) out.push_back(i);
  }
  return out;
}

void Compose::set_query(std::string text) {
  query_ = std::move(text);
  if (proto::unicode::trim(query_).empty()) {
    // Blank text offers nothing instead of everything, and lets on_submit read Enter as "done".
    matches_.clear();
  } else {
    matches_ = filter(query_);
  }
  selected_ = 0;
  redraw();
}

void Compose::pick(std::size_t index) {
  if (index >= offered_.size()) return;
  const auto& entry = offered_[index];
  // Entries are told apart by key, so picking one twice leaves a single chip.
  if (std::none_of(chosen_.begin(), chosen_.end(), [&](const SwitcherEntry& c) { return c.key == entry.key; })) {
    chosen_.push_back(entry);
  }
}

void Compose::add_and_clear(std::size_t index) {
  // The pick comes first, so the filter that follows sees the entry as chosen. The index is passed
  // by value because set_query clears the matches_ it was read from.
  pick(index);
  input_.set_text("");
  set_query("");
}

void Compose::on_submit() {
  if (!proto::unicode::trim(query_).empty()) {
    if (selected_ < matches_.size()) add_and_clear(matches_[selected_]);
    // Text that matches nobody makes Enter do nothing, so a mistyped name can't open the
    // conversation without that person.
    return;
  }
  if (chosen_.empty()) return;
  std::vector<std::string> keys;
  keys.reserve(chosen_.size());
  for (const auto& c : chosen_) keys.push_back(c.key);
  results_.send(ComposeResult{std::move(keys)});
}

void Compose::up() {
  if (matches_.empty()) return;
  selected_ = highlight_up(selected_, matches_.size());
  redraw();
}

void Compose::down() {
  if (matches_.empty()) return;
  selected_ = highlight_down(selected_, matches_.size());
  redraw();
}

// A result without keys means the picker was left; on_submit never sends one.
void Compose::dismiss() { results_.send(ComposeResult{}); }

void Compose::click_suggestion(std::size_t row) {
  if (row >= matches_.size()) return;
  add_and_clear(matches_[row]);
  input_.focus();
}

void Compose::remove_chip(std::size_t position) {
  if (position >= chosen_.size()) return;
  chosen_.erase(chosen_.begin() + static_cast<std::ptrdiff_t>(position));
  redraw();
}

}  // namespace velk::desktop
