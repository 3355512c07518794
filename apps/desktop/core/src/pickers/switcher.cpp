/*
 * Narrows a fixed list of entries to those holding every typed word and sends the key of the
 * chosen one. Text from the input passes through query_words and filter_indices into matches_,
 * which holds positions in entries_, while selected_ is a position in matches_. The constructor
 * builds searched_ once, index for index with entries_, so a keystroke lower-cases only the query.
 * Submitting, clicking and dismissing each answer through results_.
 */
#include "velk/desktop/pickers/switcher.hpp"

#include <algorithm>

#include "velk/proto/unicode.hpp"

namespace velk::desktop {

namespace unicode = proto::unicode;

namespace switcher {

// The spaces keep a word from matching across two fields: key "ab" and label "cd" give "ab cd ",
// where "bc" is not found.
std::string searched_text(const SwitcherEntry& entry) {
  std::string text = entry.key;
  text += ' ';
  text += entry.label;
  text += ' ';
  if (entry.detail) text += *entry.detail;
  return unicode::to_lower(text);
}

// `rest` views `lower`, so that string must live through the loop. `end` trails `pos` by one
// scalar, which leaves the white space that stops a word out of it.
std::vector<std::string> query_words(std::string_view query) {
  std::string lower = unicode::to_lower(query);
  std::vector<std::string> words;
  std::string_view rest = unicode::trim(lower);
  while (!rest.empty()) {
    std::size_t pos = 0;
    std::size_t end = 0;
    while (pos < rest.size()) {
      auto c = unicode::next_scalar(rest, pos);
      if (c && unicode::is_white_space(*c)) break;
      end = pos;
    }
    words.emplace_back(rest.substr(0, end));
    rest = unicode::trim_start(rest.substr(end));
  }
  return words;
}

// No words means every entry matches, so a blank query lists them all.
bool matches_words(std::string_view searched, std::span<const std::string> words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return searched.find(w) != std::string_view::npos; });
}

bool matches(const SwitcherEntry& entry, std::string_view query) {
  auto words = query_words(query);
  return matches_words(searched_text(entry), words);
}

}  // namespace switcher

// An empty list must return early, as count - 1 would wrap. A stale highlight is pulled back in:
// selected 7 of 3 rows gives min(2, 6) = 2.
std::size_t highlight_up(std::size_t selected, std::size_t count) {
  if (count == 0) return selected;
  return std::min(count - 1, selected == 0 ? 0 : selected - 1);
}

std::size_t highlight_down(std::size_t selected, std::size_t count) {
  if (count == 0) return selected;
  return std::min(count - 1, selected + 1);
}

std::vector<std::size_t> Switcher::filter(std::span<const SwitcherEntry> entries, std::string_view query,
                                          std::size_t limit) {
  auto words = switcher::query_words(query);
  return switcher::filter_indices(
      entries.size(), [&](std::size_t i) { return switcher::searched_text(entries[i]); }, words, limit);
}

Switcher::Switcher(UiExecutor& executor, std::vector<SwitcherEntry> entries)
    : input_(executor, "switcher-search", "Jump to a channel, person or agent", "Jump to"),
      results_(executor),
      entries_(std::move(entries)) {
  // searched_ must be full before on_input_changed, which reads it to make the first list.
  searched_.reserve(entries_.size());
  for (const auto& e : entries_) searched_.push_back(switcher::searched_text(e));
  on_input_changed("");
}

std::shared_ptr<Switcher> Switcher::make(UiExecutor& executor, std::vector<SwitcherEntry> entries) {
  auto s = std::make_shared<Switcher>(executor, std::move(entries));
  // The input belongs to the switcher, so its handler gets a weak pointer; a shared one would keep
  // both alive for good.
  std::weak_ptr<Switcher> weak = s;
  s->input_.subscribe(weak, [](Switcher& sw, const InputEvent& e) {
    if (const auto* changed = std::get_if<InputChanged>(&e)) {
      sw.on_input_changed(changed->text);
    } else if (std::holds_alternative<InputSubmitted>(e)) {
      sw.on_input_submitted();
    }
  });
  s->input_.focus();
  return s;
}

void Switcher::redraw() {
  if (redraw_) redraw_();
}

void Switcher::on_input_changed(std::string_view text) {
  auto words = switcher::query_words(text);
  matches_ = switcher::filter_indices(
      searched_.size(), [&](std::size_t i) -> std::string_view { return searched_[i]; }, words, switcher::LIMIT);
  // The old highlight counted rows of the previous list.
  selected_ = 0;
  redraw();
}

void Switcher::on_input_submitted() {
  // With matches_ {4, 9} and selected_ 1 this sends the key of entries_[9]; with no match it sends
  // nothing.
  if (selected_ < matches_.size()) results_.send(SwitcherResult{entries_[matches_[selected_]].key});
}

void Switcher::up() {
  if (matches_.empty()) return;
  selected_ = highlight_up(selected_, matches_.size());
  redraw();
}

void Switcher::down() {
  if (matches_.empty()) return;
  selected_ = highlight_down(selected_, matches_.size());
  redraw();
}

void Switcher::dismiss() { results_.send(SwitcherResult{}); }

void Switcher::click(std::size_t row) {
  if (row < matches_.size()) results_.send(SwitcherResult{entries_[matches_[row]].key});
}

}  // namespace velk::desktop
