#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "output_file.h"

static fatal_exit_handler exit_handler = nullptr;
static thread_local int captures = 0;  // fatal_capture objects alive on this thread

fatal_capture::fatal_capture() { captures++; }
fatal_capture::~fatal_capture() { captures--; }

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
  if (captures > 0) {
    va_list again;
    va_copy(again, ap);
    const int length = vsnprintf(nullptr, 0, fmt, ap);
    captured_fatal failure{status, std::string(length > 0 ? static_cast<size_t>(length) : 0, '\0')};
    vsnprintf(&failure.message[0], failure.message.size() + 1, fmt, again);
    va_end(again);
    va_end(ap);
    throw failure;
  }
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fatal_exit(status);
}

void report_fatal(const captured_fatal &failure) {
  fputs(failure.message.c_str(), stderr);
  fatal_exit(failure.status);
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
