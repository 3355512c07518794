/*
 * Checks that each context call puts its text in front of the earlier ones, while root still
 * reaches the innermost error and its code.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "velk/proto/error.hpp"

using velk::proto::Error;

TEST(Error, DisplaysContextChainWithOsErrorAtTheBottom) {
  Error e = Error::from_errno(ENOENT).context("couldn't read b.toml").context("couldn't load settings");
  EXPECT_EQ(e.display(), "couldn't load settings: couldn't read b.toml: No such file or directory (os error 2)");
  EXPECT_EQ(e.root().code(), std::error_code(ENOENT, std::generic_category()));
  EXPECT_EQ(Error("a").context("b").context("c").display(), "c: b: a");
}
