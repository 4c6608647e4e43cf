// The messages of one graph's part of a run, on standard output and standard
// error. Written at once (live) or kept, in their order and with their stream,
// to be written later: the graphs of a run are mapped together, but each
// graph's messages appear as a block, graph after graph.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

class GraphMessages {
 public:
  explicit GraphMessages(bool live) : live_(live) {}

  void out(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  void err(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  // Writes the kept messages in their order and forgets them.
  void flush();

 private:
  void add(bool to_stderr, const char *fmt, va_list ap);

  bool live_;
  std::string text_;
  struct run {
    size_t end;  // in text_
    bool to_stderr;
  };
  std::vector<run> runs_;
};
