#include "update_throttle.h"

#include <gtest/gtest.h>

#include <vector>

// Calls at the given times, and which of them are due.
TEST(UpdateThrottle, AtMostOneUpdatePerInterval) {
  struct timeline {
    double interval;
    std::vector<double> calls;
    std::vector<bool> due;
  };
  const timeline cases[] = {
      // The first call is due, then nothing until the interval has passed.
      {0.25, {0.0, 0.1, 0.24, 0.25, 0.3, 0.49, 0.5}, {true, false, false, true, false, false, true}},
      // A late call starts the next interval from itself, not from the grid.
      {0.25, {1.0, 1.9, 2.0, 2.15, 2.2}, {true, true, false, true, false}},
      // Many calls at one time: one update.
      {1.0, {5.0, 5.0, 5.0}, {true, false, false}},
      // No interval: every call.
      {0.0, {0.0, 0.0, 0.1}, {true, true, true}},
  };
  for (const timeline &t : cases) {
    update_throttle throttle(t.interval);
    for (size_t i = 0; i < t.calls.size(); i++)
      EXPECT_EQ(throttle.due(t.calls[i]), t.due[i]) << "interval " << t.interval << ", call at " << t.calls[i];
  }
}

// A fast loop over a simulated second asks often; a few updates come out.
TEST(UpdateThrottle, AFewUpdatesASecond) {
  update_throttle throttle(0.25);
  int updates = 0;
  for (int ms = 0; ms < 1000; ms++) updates += throttle.due(ms / 1000.0);
  EXPECT_EQ(updates, 4);
}
