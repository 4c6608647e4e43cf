/*
 * Formats each message onto the end of one buffer, then writes and drops it at once (live) or
 * keeps it in runs, stretches of text for one stream, until flush.
 */
#include "GraphMessages.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "progress_line.h"

// Standard output carries the progress lines, whose last one stays open
// until a line feed; a message to standard error first ends it.
static void write_text(bool to_stderr, const char *text, size_t n) {
  if (n == 0) return;
  if (to_stderr) end_progress_line();
  fwrite(text, 1, n, to_stderr ? stderr : stdout);
  if (to_stderr) return;
  if (text[n - 1] == '\n')
    progress_line_closed();
  else
    progress_line_open(STDOUT_FILENO);
}

void GraphMessages::add(bool to_stderr, const char *fmt, va_list ap) {
  va_list again;
  // Measuring uses up ap, so the formatting pass needs its own copy.
  va_copy(again, ap);
  const int n = vsnprintf(nullptr, 0, fmt, ap);
  if (n > 0) {
    const size_t at = text_.size();
    // One byte over, for the NUL that vsnprintf adds; it is cut off again afterwards.
    text_.resize(at + static_cast<size_t>(n) + 1);
    vsnprintf(&text_[at], static_cast<size_t>(n) + 1, fmt, again);
    text_.resize(at + static_cast<size_t>(n));
    if (live_) {
      write_text(to_stderr, text_.data() + at, static_cast<size_t>(n));
      text_.resize(at);
    } else if (!runs_.empty() && runs_.back().to_stderr == to_stderr) {
      // With 5 bytes kept for standard output, 3 more move that run's end to 8; 4 for standard
      // error then start a run ending at 12.
      runs_.back().end = text_.size();
    } else {
      runs_.push_back({text_.size(), to_stderr});
    }
  }
  va_end(again);
}

void GraphMessages::out(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  add(false, fmt, ap);
  va_end(ap);
}

void GraphMessages::err(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  add(true, fmt, ap);
  va_end(ap);
}

void GraphMessages::flush() {
  size_t from = 0;
  for (const run &r : runs_) {
    write_text(r.to_stderr, text_.data() + from, r.end - from);
    from = r.end;
  }
  text_.clear();
  runs_.clear();
}
