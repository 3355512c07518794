#pragma once

// Seams for tests of the once-guards: which document the guard reads and how
// often the guarded builders ran in this process.

#include <cstddef>
#include <string_view>

namespace velk::theme::test_hooks {

// Makes the first tokens() read `text` instead of the built-in document. The
// text must outlive the process; it has no effect once tokens() has run.
void replace_document(std::string_view text);
std::size_t document_reads();
std::size_t palette_builds();

}  // namespace velk::theme::test_hooks
