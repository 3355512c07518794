/*
 * Makes a uniquely named folder on construction and deletes it, with its content, on destruction,
 * and gives tests whole-file reads and writes that throw on failure.
 */
#include "support/scratch_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace velk::core::testing {

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the six X's in place, so it needs this writable buffer, which then holds
  // the real name.
  std::string tmpl = (std::filesystem::temp_directory_path() / "velk-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Make everything removable again (tests take permissions away).
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Must run before the iterator's next step, which opens this directory to descend into it.
    if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                           std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing first brings out write errors still held back by buffering.
  if (!out.flush()) throw std::runtime_error("couldn't write " + path.string());
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("couldn't read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace velk::core::testing
