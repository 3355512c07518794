#include "velk/proto/targets.hpp"

namespace velk::proto {

bool is_channel_name(std::string_view name) {
  return !name.empty() && (name.front() == '#' || name.front() == '&');
}

bool is_group_name(std::string_view name) {
  if (name.size() < 4 || name[0] != '#' || name[3] != '-') return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return fold(name[1]) == 'd' && fold(name[2]) == 'm';
}

}  // namespace velk::proto
