#include "rank.h"

#include <cmath>

namespace {

// Adds (observed - expected)^2 / expected to chi: the difference in single
// precision, the term and the sum in double, the sum kept in single precision.
inline float add_cell(float chi, int32_t observed, float expected) {
  if (expected == 0) return chi;  // a not-a-number expectation is added
  const float diff = observed - expected;
  return static_cast<float>(static_cast<double>(chi) +
                            static_cast<double>(diff) * static_cast<double>(diff) / static_cast<double>(expected));
}

}  // namespace

float rank_phi_N(const int32_t *a, const int32_t *b, int n) {
  if (n == 1) return 0;
  float total = 0, row_a = 0, row_b = 0;
  for (int i = 0; i < n; i++) total += static_cast<float>(a[i] + b[i]);
  for (int i = 0; i < n; i++) row_a += a[i];
  for (int i = 0; i < n; i++) row_b += b[i];
  float chi = 0;
  for (int i = 0; i < n; i++) {
    const float t = static_cast<float>(a[i] + b[i]);
    chi = add_cell(chi, a[i], (row_a * t) / total);
    chi = add_cell(chi, b[i], (t * row_b) / total);
  }
  return std::sqrt(chi / total);
}
