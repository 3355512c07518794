#pragma once

// Texts for the lines both sides of a conflict or local overlap change.

#include <string>
#include <vector>

#include "velk/core/ipc/records.hpp"

namespace velk::core::ipc {

// "7" for a single line, "12–15" (en dash) for a run.
std::string line_range_text(const LineRange& range);

// One text per path, in the map's order: "src/app lines 12–15",
// "README lines 3, 10–12", "src/app line 7".
std::vector<std::string> same_lines_text(const SameLines& same_lines);

}  // namespace velk::core::ipc
