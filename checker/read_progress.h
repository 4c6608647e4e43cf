// The progress line of a mapping phase: the reads read so far, in all and per
// read set, and the reads per second. On a terminal it is one line rewritten
// in place a few times a second at most; elsewhere (a log file) a line is
// added every ten seconds, and once at the end.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "update_throttle.h"

class read_progress {
 public:
  // The line goes to descriptor `fd`, for `read_sets` read sets.
  read_progress(int fd, int read_sets);

  // Read set `read_set` (from 0) has `reads` reads read. Read sets are told
  // side by side, each one call at a time; a call that finds the line being
  // written by another leaves it to that one.
  void update(int read_set, long long reads);
  // The figures at the end of the phase, on a line of their own.
  void finish();

 private:
  void write(bool last);

  int fd_;
  bool terminal_;
  size_t width_ = 0;  // of the terminal: longer lines are cut there
  size_t read_sets_;
  std::unique_ptr<std::atomic<long long>[]> reads_;
  std::mutex writing_;  // the line and the fields below
  std::chrono::steady_clock::time_point start_;
  update_throttle throttle_;
  std::string line_;
  size_t shown_ = 0;  // letters of the line on the terminal
};
