/*
 * Remembers in one process-wide atomic which descriptor holds an unfinished progress line, so that
 * each message writer can end that line before it prints.
 */
#include "progress_line.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<int> open_line_fd{-1};
std::atomic<bool> progress_dropped{false};

}  // namespace

void progress_line_open(int fd) { open_line_fd = fd; }

void progress_line_closed() { open_line_fd = -1; }

void end_progress_line() {
  // Of several threads that get here at once, only one takes the descriptor and adds the line
  // feed.
  const int fd = open_line_fd.exchange(-1);
  if (fd < 0 || !isatty(fd)) return;
  // write() bypasses the stdio buffers, so progress text still held there must go out before the
  // line feed.
  fflush(stdout);
  fflush(stderr);
  if (write(fd, "\n", 1) < 0) {
    // The message that follows says what went wrong; nothing more to do.
  }
}

void drop_progress_text() { progress_dropped = true; }

void progress_message(const char *fmt, ...) {
  end_progress_line();
  va_list ap;
  va_start(ap, fmt);
  vfprintf(progress_dropped ? stderr : stdout, fmt, ap);
  va_end(ap);
}

void write_message(FILE *stream, const char *fmt, ...) {
  end_progress_line();
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stream, fmt, ap);
  va_end(ap);
}
