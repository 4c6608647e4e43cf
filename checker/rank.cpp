#include "rank.h"

// Placeholder until the rank is built.
float rank_phi_N(const int32_t *, const int32_t *, int) { return 0; }
