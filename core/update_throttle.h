// When a progress line that is rewritten in place is worth rewriting: at most
// once per interval, so that a fast run does not spend its time (and the
// terminal's) on updates nobody can read.
#pragma once

class update_throttle {
 public:
  explicit update_throttle(double interval_seconds) : interval_(interval_seconds) {}

  // Whether an update is due at `now` (seconds on a clock that does not go
  // back): the first call says yes, later ones once `interval` has passed
  // since the last yes.
  bool due(double now);

 private:
  double interval_;
  double last_ = 0;
  bool started_ = false;
};
