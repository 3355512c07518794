/*
 * Pins which names count as channels and groups: a leading `#` or `&` makes a channel, and one
 * starting with `#dm-`, in any letter case, is a group as well.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "velk/proto/targets.hpp"

using velk::proto::is_channel_name;
using velk::proto::is_group_name;

TEST(ConversationNames, ChannelAndGroup) {
  struct Case {
    std::string_view name;
    bool channel;
    bool group;
  };
  // The dash is required but nothing need follow it, and `&dm-` is no group.
  const Case cases[] = {
      {"#x", true, false},      {"&x", true, false},       {"#dm-abc", true, true},
      {"#DM-abc", true, true},  {"#dM-", true, true},      {"&dm-abc", true, false},
      {"#dm", true, false},     {"#dmx", true, false},     {"", false, false},
      {"bob", false, false},    {"dm-x", false, false},    {"\xc3\xa9", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_channel_name(c.name), c.channel) << c.name;
    EXPECT_EQ(is_group_name(c.name), c.group) << c.name;
  }
}
