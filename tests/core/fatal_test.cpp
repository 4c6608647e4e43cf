/*
 * Checks that fatal writes its message and ends with the given status, that a handler can take
 * over that ending by throwing, and that a failed check aborts in spite of such a handler.
 */
#include <gtest/gtest.h>

#include "fatal.h"

namespace {

struct Ended {
  int status;
};

[[noreturn]] void throw_status(int status) { throw Ended{status}; }

TEST(Fatal, WritesTheMessageAndEndsWithTheStatus) {
  EXPECT_EXIT(fatal(3, "Reading error %s\n", "x"), ::testing::ExitedWithCode(3), "^Reading error x\n$");
  EXPECT_EXIT(fatal_alloc("seed_table"), ::testing::ExitedWithCode(1),
              "^cannot allocate memory for variable seed_table, exit\n$");
}

TEST(Fatal, CheckAbortsPastTheHandler) {
  check(true, "never written");
  set_fatal_exit_handler(throw_status);
  EXPECT_DEATH(check(false, "seed missing from the index"), "^internal error: seed missing from the index\n$");
  // The handler outlasts the call that set it, so it is taken out before other tests run.
  set_fatal_exit_handler(nullptr);
}

TEST(Fatal, HandlerRegainsControl) {
  set_fatal_exit_handler(throw_status);
  int status = -1;
  try {
    fatal(2, "%s", "");
  } catch (const Ended &e) {
    status = e.status;
  }
  set_fatal_exit_handler(nullptr);
  EXPECT_EQ(status, 2);
}

}  // namespace
