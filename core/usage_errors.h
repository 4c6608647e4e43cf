// Mistakes on a command line, alike in both programs: each is one line on
// standard error naming the program and the mistake, then the program's usage
// text, status 1.
#pragma once

struct usage_errors {
  const char *program;  // as the user called it
  // The program's usage text and the end of the run with `status` (it does
  // not return).
  void (*usage_and_exit)(const char *program, int status);

  // Writes "<program>: <message>\n", then the usage text, status 1.
  [[noreturn]] void fail(const char *format, ...) const __attribute__((format(printf, 2, 3)));
  // What getopt reported (opterr = 0, option letters starting "+:"): `opt` is
  // ':' for a letter without its value, '?' for an unknown letter.
  [[noreturn]] void bad_letter(int opt, int letter) const;
  // "--word" that is none of the program's long options.
  [[noreturn]] void unknown_word(const char *word) const;
  // The value of "--name=VALUE" when `word` is that option, null for another
  // word. "--name" alone or "--name=" is a usage error that shows the form,
  // e.g. "--partial=FILE" for `form` "FILE".
  const char *word_value(const char *word, const char *name, const char *form) const;
  // The whole number written in `value`, the value of option `option` ("-k",
  // "--first-set"); any other text, or a number beyond an int, is a usage
  // error naming both.
  int whole_number(const char *option, const char *value) const;
  // The same check of the text alone, for numbers whose range the caller
  // checks itself.
  void require_whole_number(const char *option, const char *value) const;
};
