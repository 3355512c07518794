/*
 * Runs capability values through parse_multiline_limits in one table and compares each result, or
 * its absence, with the expected limits.
 */
#include "velk/irc/multiline_limits.hpp"

#include <gtest/gtest.h>

namespace velk::irc {
namespace {

TEST(MultilineLimits, ParsesTheCapabilityValue) {
  // max-lines may be left out and then counts as the largest uint64: "max-bytes=4096" gives {4096,
  // none}. The same number can also be written out as max-bytes, while one more overflows and
  // gives nullopt. A missing max-bytes gives nullopt too.
  constexpr auto none = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string_view value;
    std::optional<MultilineLimits> want;
  };
  for (const Case& c : {
           Case{"max-bytes=4096,max-lines=100", MultilineLimits{4096, 100}},
           Case{"max-bytes=4096", MultilineLimits{4096, none}},
           Case{"max-lines=100", std::nullopt},
           Case{"max-bytes=abc,max-lines=5", std::nullopt},
           Case{"max-bytes=-1", std::nullopt},
           Case{"max-bytes=10,max-lines=x", std::nullopt},
           Case{"max-bytes=+7", MultilineLimits{7, none}},
           Case{"foo,max-bytes=9,bar=2", MultilineLimits{9, none}},
           Case{"max-bytes=5,max-bytes=", std::nullopt},  // an invalid later item clears the limit
           Case{"max-bytes=,max-bytes=6", MultilineLimits{6, none}},
           Case{"max-bytes=1,max-lines=2,max-lines=3", MultilineLimits{1, 3}},
           Case{"max-bytes=18446744073709551615", MultilineLimits{none, none}},
           Case{"max-bytes=18446744073709551616", std::nullopt},
           Case{"", std::nullopt},
       })
    EXPECT_EQ(parse_multiline_limits(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace velk::irc
