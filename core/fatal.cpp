#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "output_file.h"

static fatal_exit_handler exit_handler = nullptr;

void set_fatal_exit_handler(fatal_exit_handler handler) { exit_handler = handler; }

void fatal_exit(int status) {
  remove_unfinished_outputs();
  fflush(stdout);
  fflush(stderr);
  if (exit_handler) exit_handler(status);
  exit(status);
}

void fatal(int status, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fatal_exit(status);
}

void check_failed(const char *message) {
  fflush(stdout);
  // Straight to descriptor 2: a fuzz harness points `stderr` elsewhere.
  dprintf(2, "internal error: %s\n", message);
  abort();
}

void fatal_alloc(const char *variable) { fatal(1, "cannot allocate memory for variable %s, exit\n", variable); }

void *xmalloc(unsigned long bytes, const char *variable) {
  void *p = malloc(bytes ? bytes : 1);
  if (!p) fatal_alloc(variable);
  return p;
}

void *xcalloc(unsigned long count, unsigned long size, const char *variable) {
  void *p = calloc(count ? count : 1, size ? size : 1);
  if (!p) fatal_alloc(variable);
  return p;
}

void *xrealloc(void *ptr, unsigned long bytes, const char *variable) {
  void *p = realloc(ptr, bytes ? bytes : 1);
  if (!p) fatal_alloc(variable);
  return p;
}
