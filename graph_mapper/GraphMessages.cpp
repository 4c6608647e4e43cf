#include "GraphMessages.h"

#include <cstdarg>
#include <cstdio>

void GraphMessages::add(bool to_stderr, const char *fmt, va_list ap) {
  if (live_) {
    vfprintf(to_stderr ? stderr : stdout, fmt, ap);
    return;
  }
  va_list again;
  va_copy(again, ap);
  const int n = vsnprintf(nullptr, 0, fmt, ap);
  if (n > 0) {
    const size_t at = text_.size();
    text_.resize(at + static_cast<size_t>(n) + 1);
    vsnprintf(&text_[at], static_cast<size_t>(n) + 1, fmt, again);
    text_.resize(at + static_cast<size_t>(n));
    if (!runs_.empty() && runs_.back().to_stderr == to_stderr)
      runs_.back().end = text_.size();
    else
      runs_.push_back({text_.size(), to_stderr});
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
    fwrite(text_.data() + from, 1, r.end - from, r.to_stderr ? stderr : stdout);
    from = r.end;
  }
  text_.clear();
  runs_.clear();
}
