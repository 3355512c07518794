/*
 * Runs test statements in a separate process, for code whose once-only set-up may already have
 * happened in this one. The threadsafe style starts the test binary again, so the child doesn't
 * inherit state built by earlier tests. The child passes by leaving with code 0, and since _Exit
 * doesn't flush buffered output, fflush comes first.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Runs the statements in a new process of this test binary, where no
// once-guard has run yet; CHECK_FRESH reports a failed condition from there.
#define EXPECT_IN_FRESH_PROCESS(...)                                                        \
  do {                                                                                      \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                         \
    EXPECT_EXIT(                                                                            \
        {                                                                                   \
          __VA_ARGS__;                                                                      \
          std::fflush(nullptr);                                                             \
          std::_Exit(0);                                                                    \
        },                                                                                  \
        ::testing::ExitedWithCode(0), "");                                                  \
  } while (0)

// A googletest failure recorded in the child would be lost there, so this prints the condition and
// leaves with code 1, which the parent sees as a failure. A condition with a comma outside
// parentheses won't fit its single argument.
#define CHECK_FRESH(cond)                                                                   \
  do {                                                                                      \
    if (!(cond)) {                                                                          \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond);                      \
      std::_Exit(1);                                                                        \
    }                                                                                       \
  } while (0)
