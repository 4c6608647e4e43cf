/*
 * Checks option text and ends the run through fail at the first mistake. Since fail does not
 * return, code after a check may rely on it having passed.
 */
#include "usage_errors.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fatal.h"

void usage_errors::fail(const char *format, ...) const {
  fprintf(stderr, "%s: ", program);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  usage_and_exit(program, 1);
  // Reached only if the callback comes back: fail is declared [[noreturn]] and must not return.
  fatal_exit(1);
}

void usage_errors::bad_letter(int opt, int letter) const {
  if (opt == ':') fail("option requires an argument -- '%c'", letter);
  if (letter > ' ' && letter < 127) fail("invalid option -- '%c'", letter);
  // The mask keeps one byte, so a letter passed as the negative char -61 prints as \xc3.
  fail("invalid option -- '\\x%02x'", letter & 0xff);
}

void usage_errors::unknown_word(const char *word) const { fail("unrecognized option '--%s'", word); }

const char *usage_errors::word_value(const char *word, const char *name, const char *form) const {
  const size_t n = strlen(name);
  // A matching prefix is not enough: for the name "set", "settle=1" gives null, while "set=4"
  // returns "4".
  if (strncmp(word, name, n) != 0 || (word[n] != '=' && word[n] != '\0')) return nullptr;
  if (word[n] == '\0') fail("option '--%s' takes its value after '=': --%s=%s", name, name, form);
  if (word[n + 1] == '\0') fail("option '--%s' requires a value: --%s=%s", name, name, form);
  return word + n + 1;
}

void usage_errors::require_whole_number(const char *option, const char *value) const {
  // Digits after an optional sign, nothing else (no blanks, no fraction).
  const char *digits = value + (value[0] == '-' || value[0] == '+');
  bool whole = *digits != '\0';
  // "+7" and "-3" pass; "", "-", " 7" and "1.5" do not.
  for (const char *c = digits; *c; c++) whole = whole && *c >= '0' && *c <= '9';
  if (!whole) fail("option %s needs a whole number, not '%s'", option, value);
}

int usage_errors::whole_number(const char *option, const char *value) const {
  require_whole_number(option, value);
  errno = 0;
  const long n = strtol(value, nullptr, 10);
  // ERANGE reports a number too big for long; the int bounds catch the rest, such as 3000000000
  // where long has 64 bits.
  if (errno == ERANGE || n < INT_MIN || n > INT_MAX) fail("option %s: %s is out of range", option, value);
  return static_cast<int>(n);
}
