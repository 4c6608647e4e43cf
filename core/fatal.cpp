/*
 * Ends the run on a fatal condition, with a message formatted here or one the caller has written.
 * Apart from check_failed, the paths meet in fatal_exit, which turns to the calling thread's
 * deferral first, then removes unfinished outputs, flushes and calls the handler. The deferral
 * belongs to one thread; the handler is shared by the process.
 */
#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "output_file.h"
#include "progress_line.h"

static fatal_exit_handler exit_handler = nullptr;
static thread_local fatal_deferral thread_deferral = nullptr;

void set_fatal_exit_handler(fatal_exit_handler handler) { exit_handler = handler; }

void set_thread_fatal_deferral(fatal_deferral deferral) { thread_deferral = deferral; }

void fatal_exit(int status) {
  if (thread_deferral) thread_deferral(status, "");
  remove_unfinished_outputs();
  fflush(stdout);
  fflush(stderr);
  if (exit_handler) exit_handler(status);
  exit(status);
}

void fatal(int status, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (thread_deferral) {
    std::string message;
    va_list again;
    // The measuring pass uses up ap, so the writing pass needs its own copy.
    va_copy(again, ap);
    const int n = vsnprintf(nullptr, 0, fmt, ap);
    // The measured length leaves out the terminator: "bad 7" gives 5, hence 6 bytes. A formatting
    // error leaves 1, an empty message.
    message.resize(n > 0 ? static_cast<size_t>(n) + 1 : 1);
    vsnprintf(&message[0], message.size(), fmt, again);
    va_end(again);
    va_end(ap);
    message.resize(message.size() - 1);
    thread_deferral(status, message.c_str());
  } else {
    end_progress_line();
    vfprintf(stderr, fmt, ap);
    va_end(ap);
  }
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
  // malloc(0) may return null, which would pass for exhausted memory.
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
