/*
 * Grants an update and restarts the interval there; refusals change nothing.
 */
#include "update_throttle.h"

bool update_throttle::due(double now) {
  if (started_ && now - last_ < interval_) return false;
  started_ = true;
  last_ = now;
  return true;
}
