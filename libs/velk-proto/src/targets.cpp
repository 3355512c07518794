/*
 * Tells channel and group names apart by their first characters; a group name such as "#dm-x" is
 * also a channel name.
 */
#include "velk/proto/targets.hpp"

#include "velk/proto/unicode.hpp"

namespace velk::proto {

bool is_channel_name(std::string_view name) {
  return !name.empty() && (name.front() == '#' || name.front() == '&');
}

bool is_group_name(std::string_view name) {
  if (name.size() < 4 || name[0] != '#' || name[3] != '-') return false;
  return unicode::eq_ignore_ascii_case(name.substr(1, 2), "dm");
}

}  // namespace velk::proto
