/*
 * Checks how option values are parsed and how a bad one ends the program: a message naming the
 * program, then the usage line, on stderr with status 1. The table cases run inside run_captured,
 * which hands back the stderr text and the exit status, or -1 when the call returned normally. The
 * lambdas store the parsed result in a local by reference, so accepted cases can check it
 * afterwards.
 */
#include "usage_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "test_output.h"

namespace {

// Its line closes each expected message below, which shows that the usage callback runs after the
// error text.
[[noreturn]] void usage_line(const char *program, int status) {
  fprintf(stderr, "usage of %s\n", program);
  fatal_exit(status);
}

const usage_errors errors{"prog", usage_line};

TEST(UsageErrors, WholeNumbersAndEverythingElse) {
  // The limits are those of a 32-bit int: 2147483647 is accepted, 2147483648 gets the out of range
  // message. The lowest value is written as a subtraction because 2147483648 does not fit an int
  // literal.
  const struct {
    const char *text;
    int value;       // when accepted
    const char *err;  // null when accepted
  } cases[] = {
      {"0", 0, nullptr},
      {"31", 31, nullptr},
      {"-3", -3, nullptr},
      {"+7", 7, nullptr},
      {"007", 7, nullptr},
      {"2147483647", 2147483647, nullptr},
      {"-2147483648", -2147483647 - 1, nullptr},
      {"abc", 0, "prog: option -k needs a whole number, not 'abc'\nusage of prog\n"},
      {"", 0, "prog: option -k needs a whole number, not ''\nusage of prog\n"},
      {"-", 0, "prog: option -k needs a whole number, not '-'\nusage of prog\n"},
      {"2.5", 0, "prog: option -k needs a whole number, not '2.5'\nusage of prog\n"},
      {"1e3", 0, "prog: option -k needs a whole number, not '1e3'\nusage of prog\n"},
      {" 3", 0, "prog: option -k needs a whole number, not ' 3'\nusage of prog\n"},
      {"3 ", 0, "prog: option -k needs a whole number, not '3 '\nusage of prog\n"},
      {"0x10", 0, "prog: option -k needs a whole number, not '0x10'\nusage of prog\n"},
      {"2147483648", 0, "prog: option -k: 2147483648 is out of range\nusage of prog\n"},
      {"-99999999999999999999", 0, "prog: option -k: -99999999999999999999 is out of range\nusage of prog\n"},
  };
  for (const auto &c : cases) {
    // No case expects -12345, so a call that returns without a result cannot pass by luck.
    int value = -12345;
    const step_output r = run_captured([&] { value = errors.whole_number("-k", c.text); });
    if (c.err) {
      EXPECT_EQ(r.status, 1) << c.text;
      EXPECT_EQ(r.err, c.err) << c.text;
    } else {
      EXPECT_EQ(r.status, -1) << c.text;
      EXPECT_EQ(value, c.value) << c.text;
      EXPECT_EQ(r.err, "") << c.text;
    }
  }
}

TEST(UsageErrors, WordValues) {
  const struct {
    const char *word;
    const char *value;  // null: another word, or the error below
    const char *err;
  } cases[] = {
      {"partial=p.part", "p.part", nullptr},
      {"partial==x", "=x", nullptr},
      {"partials=x", nullptr, nullptr},
      {"part=x", nullptr, nullptr},
      {"partial", nullptr, "prog: option '--partial' takes its value after '=': --partial=FILE\nusage of prog\n"},
      {"partial=", nullptr, "prog: option '--partial' requires a value: --partial=FILE\nusage of prog\n"},
  };
  for (const auto &c : cases) {
    const char *value = "unset";
    const step_output r = run_captured([&] { value = errors.word_value(c.word, "partial", "FILE"); });
    if (c.err) {
      EXPECT_EQ(r.status, 1) << c.word;
      EXPECT_EQ(r.err, c.err) << c.word;
    } else {
      EXPECT_EQ(r.status, -1) << c.word;
      // A null result means the word is a different option, as with "partials=x". Both sides turn
      // null into "(null)", since a std::string cannot be built from a null pointer.
      EXPECT_EQ(value ? std::string(value) : "(null)", c.value ? c.value : "(null)") << c.word;
    }
  }
}

TEST(UsageErrors, LettersAndWordsNameTheProgram) {
  EXPECT_EQ(run_captured([] { errors.bad_letter('?', 'z'); }).err, "prog: invalid option -- 'z'\nusage of prog\n");
  // An unprintable letter is shown as a hex escape.
  EXPECT_EQ(run_captured([] { errors.bad_letter('?', 0x01); }).err,
            "prog: invalid option -- '\\x01'\nusage of prog\n");
  EXPECT_EQ(run_captured([] { errors.bad_letter(':', 'c'); }).err,
            "prog: option requires an argument -- 'c'\nusage of prog\n");
  const step_output r = run_captured([] { errors.unknown_word("sumary=s.tsv"); });
  EXPECT_EQ(r.err, "prog: unrecognized option '--sumary=s.tsv'\nusage of prog\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
