// The progress line of a mapping phase: the reads read so far, in all and per
// read set, and the reads per second. On a terminal it is one line rewritten
// in place a few times a second at most; elsewhere (a log file) a line is
// added every ten seconds, and once at the end.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "update_throttle.h"

class read_progress {
 public:
  // The line goes to descriptor `fd`, for `read_sets` read sets.
  read_progress(int fd, int read_sets);

  // Read set `read_set` (from 0) has `reads` reads read. The callers take
  // turns: one call at a time.
  void update(int read_set, long long reads);
  // The figures at the end of the phase, on a line of their own.
  void finish();

 private:
  void write(bool last);

  int fd_;
  bool terminal_;
  size_t width_ = 0;  // of the terminal: longer lines are cut there
  std::vector<long long> reads_;
  std::chrono::steady_clock::time_point start_;
  update_throttle throttle_;
  std::string line_;
  size_t shown_ = 0;  // letters of the line on the terminal
};
