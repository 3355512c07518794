#pragma once

// Tests on conversation names shared by the chat model and the usage counts.

#include <string_view>

namespace velk::proto {

// A channel: the name begins with "#" or "&".
bool is_channel_name(std::string_view name);
// A group conversation: the name begins with "#dm-", the letters in any
// ASCII case.
bool is_group_name(std::string_view name);

}  // namespace velk::proto
