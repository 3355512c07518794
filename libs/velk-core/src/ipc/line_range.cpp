/*
 * Writes line ranges as text for people, alone or as one entry per path.
 */
#include "velk/core/ipc/line_range.hpp"

#include <fmt/format.h>

namespace velk::core::ipc {

std::string line_range_text(const LineRange& range) {
  // Both ends are included: {4, 4} gives "4" and {4, 9} gives "4–9".
  if (range.first == range.second) return fmt::format("{}", range.first);
  return fmt::format("{}\u2013{}", range.first, range.second);
}

std::vector<std::string> same_lines_text(const SameLines& same_lines) {
  std::vector<std::string> texts;
  texts.reserve(same_lines.size());
  for (const auto& [path, ranges] : same_lines) {
    const bool one_line = ranges.size() == 1 && ranges.front().first == ranges.front().second;
    std::string text = path;
    text += one_line ? " line " : " lines ";
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (i > 0) text += ", ";
      text += line_range_text(ranges[i]);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace velk::core::ipc
